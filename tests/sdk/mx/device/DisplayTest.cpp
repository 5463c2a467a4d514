// The display: its values (points, colours, pictures), menu trees and the menu package, the display
// commands' bodies, and the module against the emulated screen (drawing, the menu chooser).
#include <gtest/gtest.h>

#include <limits>

#include "platform/image/Png.h"
#include "sdk/mx/device/DisplayCommands.h"
#include "sdk/mx/device/MenuCommands.h"
#include "sdk/mx/device/NVMXLCD.h"
#include "sim/readers/mx/MxDisplayReader.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"

using namespace mx;
using namespace mx::test;

namespace {

NVColor color(std::int64_t value) { return NVColor::initWithValue(value).value(); }

// The example tree: a sub-list "AB" (00001) holding the button "C" (00002).
struct ExampleMenu {
    std::shared_ptr<NVMenuRoot> root = NVMenuRoot::newInstance();
    std::shared_ptr<NVMenuObj> list = NVMenuObj::createSubListMenu(root, "00001", "AB");
    std::shared_ptr<NVMenuObj> button = NVMenuObj::createButtonMenu(list, "00002", "C");
};

struct DisplayRig : DeviceRig {
    DisplayRig() : DeviceRig(RigTime::followed) {
        display = sim::MxDisplayReader::install(reader);
        lcd = module<NVMXLCD>(kModuleLCD);
        EXPECT_TRUE(lcd);
    }
    std::shared_ptr<sim::MxDisplayReader> display;
    std::shared_ptr<NVMXLCD> lcd;
};

// The dots of the screen's rectangle that show `c`.
int dotsOf(const sim::MxDisplayReader& display, std::uint16_t c, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) n += display.pixel(x, y) == c ? 1 : 0;
    }
    return n;
}

class OtherPicture : public NVPicture {
  public:
    NVPoint startPoint() const override { return {}; }
    std::string description() const override { return "other"; }
};

}  // namespace

TEST(DisplayValues, ColoursPointsAndPictures) {
    struct ColourCase {
        const char* name;
        Result<NVColor> made;
        std::optional<Bytes> value;  // none: refused
    } colours[] = {
        {"0", NVColor::initWithValue(0), hexBytes("00 00")},
        {"65535", NVColor::initWithValue(65535), hexBytes("FF FF")},
        {"0xF800", NVColor::colorWithValue(0xF800), hexBytes("F8 00")},
        {"65536", NVColor::initWithValue(65536), std::nullopt},
        {"-1", NVColor::initWithValue(-1), std::nullopt},
        {"one byte", NVColor::initWithData(hexBytes("07")), hexBytes("07")},
        {"no bytes", NVColor::initWithData(Bytes{}), std::nullopt},
        {"three bytes", NVColor::initWithData(hexBytes("01 02 03")), std::nullopt},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.made.ok(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(c.made.value().colorValue(), *c.value);
        } else {
            EXPECT_EQ(static_cast<const NVExceptionError&>(*c.made.error()).reason(),
                      "not supported color value input!");
        }
    }

    EXPECT_EQ(NVPoint().description(), "point(-1,-1)");
    EXPECT_EQ(NVFontSize().description(), "fontsize(-1,-1,-1,-1)");
    EXPECT_EQ(NVLCDClass(128, 64, 0).description(), "LCDClass(128,64,0)");
    const NVPicLine line({1, 2}, {3, 4}, color(0x001F));
    EXPECT_EQ(line.description(), "picLine(point(1,2),point(3,4),<NVColor: 001F>)");
    EXPECT_EQ(body(NVCmdDrawLine(line)), hexBytes("00 01 00 02 00 03 00 04 00 1F"));
    // A point left at -1, -1 goes as the low two bytes of each.
    EXPECT_EQ(body(NVCmdSetCursorPosition(NVPoint())), hexBytes("FF FF FF FF"));
}

TEST(Menus, TreesAndTheirPackage) {
    ExampleMenu menu;
    NVCmdShowMenu command(menu.root, 30);
    EXPECT_EQ(command.menuNum, 2);
    EXPECT_EQ(body(command), hexBytes("1E 02 00 23 | 10 00 01 00 02 41 42 30 30 30 30 31 | 11 00 00 00 01 43 30 30 "
                                      "30 30 32"));
    EXPECT_EQ(command.menucontext.at("00002"), menu.button);
    EXPECT_EQ(body(NVCmdShowMenu(NVMenuRoot::newInstance(), 60)), hexBytes("3C 00 00 00"));

    struct Timeout {
        std::int32_t given;
        std::int32_t sent;
    } timeouts[] = {{60000, 60}, {1500, 1}, {1000, 125}, {999, 125}, {0, 0}, {-5, 60}, {125, 125}};
    for (const auto& t : timeouts) EXPECT_EQ(NVCmdShowMenu::normalizedTimeout(t.given), t.sent) << t.given;

    // An eCode shorter than five characters is sent padded but cannot be picked; its children
    // are not sent.
    auto shortRoot = NVMenuRoot::newInstance();
    auto seven = NVMenuObj::createSubListMenu(shortRoot, "7", "X");
    NVMenuObj::createButtonMenu(seven, "00009", "Y");
    NVCmdShowMenu shortCode(shortRoot, 10);
    EXPECT_EQ(body(shortCode), hexBytes("0A 01 00 11 10 00 01 00 01 58 30 30 30 30 37"));
    EXPECT_TRUE(shortCode.menucontext.empty());

    // Tree operations on a button change nothing; a list taken before an add does not change.
    auto list = menu.list->subMenu();
    NVMenuObj::createButtonMenu(menu.list, "00003", "D");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(menu.button->removeSubMenuByIndex(0), nullptr);
    EXPECT_FALSE(menu.button->removeSubMenu(menu.list));
    menu.list->insertSubMenuByIndex(0, NVMenuObj::createButtonMenu("00004", "E"));
    EXPECT_EQ(menu.list->subMenu().at(0)->eCode(), "00004");
    EXPECT_TRUE(menu.list->removeSubMenu(menu.button));
    EXPECT_EQ(menu.list->subMenu().size(), 2u);
    EXPECT_EQ(menu.button->description(), "menu[name:C,eCode:00002,isTop:0,isLeaf:1]");
}

// Menus the package cannot carry are refused, the reason on the error stack, with no package.
TEST(Menus, PackagesThatCannotBeSent) {
    auto captioned = [](const std::string& caption) {
        auto root = NVMenuRoot::newInstance();
        NVMenuObj::createButtonMenu(root, "00001", caption);
        return root;
    };
    // Ten Chinese characters are 20 GB18030 bytes: accepted; one more byte is not.
    EXPECT_TRUE(NVCmdShowMenu(captioned("一二三四五六七八九十"), 0).menuPayload);

    auto wide = NVMenuRoot::newInstance();
    for (int i = 1; i <= 10; ++i) NVMenuObj::createButtonMenu(wide, "0000" + std::to_string(i % 10), "W");
    auto deep = NVMenuRoot::newInstance();
    MenuPtr parent = deep;
    for (int level = 1; level <= 5; ++level)
        parent = NVMenuObj::createSubListMenu(parent, "1000" + std::to_string(level), "L");
    auto noECode = NVMenuRoot::newInstance();
    noECode->addSubMenu(std::make_shared<NVMenuObj>(std::nullopt, std::string("N"), true));
    auto longECode = NVMenuRoot::newInstance();
    NVMenuObj::createButtonMenu(longECode, "000001", "L");

    struct Case {
        const char* name;
        MenuPtr menu;
        const char* reason;
    } cases[] = {
        {"21-byte caption", captioned("一二三四五六七八九十A"), "conotent length should be below to 20!"},
        {"caption that is not text", captioned("\xFF\xFE"), "0 : cann't convert string to data by GBK"},
        {"ten children", wide, "menu level can not be named by 4 digits: 10"},
        {"five levels", deep, "menu level can not be named by 4 digits: 11111"},
        {"no eCode", noECode, "eCode of menu item is null!"},
        {"six-character eCode", longECode, "eCode length be below to 5!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NVExceptionErrorStack::sharedInstance().clearAll();
        NVCmdShowMenu command(c.menu, 30);
        EXPECT_EQ(command.menuPayload, std::nullopt);
        EXPECT_EQ(pushedReasons(), std::vector<std::string>{c.reason});
    }

    // A tree that holds itself is refused at its fifth level, not walked without end.
    auto cyclic = NVMenuRoot::newInstance();
    auto loop = NVMenuObj::createSubListMenu(cyclic, "00001", "C");
    loop->addSubMenu(loop);
    NVExceptionErrorStack::sharedInstance().clearAll();
    EXPECT_EQ(NVCmdShowMenu(cyclic, 30).menuPayload, std::nullopt);
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"menu level can not be named by 4 digits: 11111"});
    loop->removeSubMenu(loop);

    // A package over 1,024 bytes does not fit its field: the command is not sent at all.
    auto big = NVMenuRoot::newInstance();
    for (int i = 1; i <= 9; ++i) {
        auto list = NVMenuObj::createSubListMenu(big, "0001" + std::to_string(i), "一二三四五六七八九十");
        for (int j = 1; j <= 9; ++j) {
            NVMenuObj::createButtonMenu(list, std::to_string(i) + "000" + std::to_string(j), "一二三四五六七八九十");
        }
    }
    NVCmdShowMenu tooBig(big, 30);
    ASSERT_TRUE(tooBig.menuPayload);
    EXPECT_GT(tooBig.menuPayload->size(), 1024u);
    EXPECT_NE(packError(tooBig).find("menuPayload"), std::string::npos);
}

TEST(DisplayCommands, Bodies) {
    struct Case {
        const char* name;
        std::shared_ptr<NVDeviceCommand> command;
        const char* body;
    } cases[] = {
        {"clear", std::make_shared<NVCmdClearScreen>(), ""},
        {"cursor (3, 300)", std::make_shared<NVCmdSetCursorPosition>(NVPoint(3, 300)), "00 03 01 2C"},
        {"filled rectangle", std::make_shared<NVCmdDrawRectangle>(NVPicRectangle({0, 0}, 10, 20, color(0xF800), 0)),
         "00 00 00 00 00 0A 00 14 01 F8 00"},
        {"outlined rectangle", std::make_shared<NVCmdDrawRectangle>(NVPicRectangle({0, 0}, 10, 20, color(0xF800), 1)),
         "00 00 00 00 00 0A 00 14 00 F8 00"},
        {"AB", std::make_shared<NVCmdDrawString>("AB"), "00 02 41 42 00"},
        {"backlight on", std::make_shared<NVCmdSetBackgroundLight>(true), "01"},
        {"backlight off", std::make_shared<NVCmdSetBackgroundLight>(false), "00"},
        {"reversed background", std::make_shared<NVCmdSetFontColor>(color(0x001F), kFontColorReversalBackground),
         "00 1F 02"},
        {"display type", std::make_shared<NVCmdSetDisplayType>(1), "01"},
        {"refresh type", std::make_shared<NVCmdSetFlushType>(0), "00"},
        {"word stock 1", std::make_shared<NVCmdSetWordStock>(1), "44 32"},
        {"font (0, 1, 1)", std::make_shared<NVCmdSetFontType>(0, 1, 1), "43 48 44"},
    };
    for (const auto& c : cases) EXPECT_EQ(body(*c.command), hexBytes(c.body)) << c.name;

    // A field the value cannot fill stops the command: a one-byte colour in a two-byte colour
    // field, and values outside their codes' tables.
    const NVColor oneByte = NVColor::initWithData(hexBytes("1F")).value();
    EXPECT_NE(packError(NVCmdSetFontColor(oneByte, kFontColorNormal)).find("color"), std::string::npos);
    EXPECT_NE(packError(NVCmdDrawLine(NVPicLine({0, 0}, {1, 1}, oneByte))).find("color"), std::string::npos);
    EXPECT_NE(packError(NVCmdSetDisplayType(2)).find("dispType"), std::string::npos);
    EXPECT_NE(packError(NVCmdSetWordStock(2)).find("wordStockType"), std::string::npos);
    EXPECT_NE(packError(NVCmdDrawRectangle(NVPicRectangle({0, 0}, 1, 1, color(1), 2))).find("filledType"),
              std::string::npos);

    // The screen type reads as 0 whatever the reader answers.
    auto lcd = answer<NVCmdGetLCDClassResponse>(NVCmdGetLCDClass(), hexBytes("00 80 00 40 01"));
    ASSERT_TRUE(lcd);
    EXPECT_EQ(lcd->LCDClass(), NVLCDClass(128, 64, 0));
    auto font = answer<NVCmdGetFontSizeResponse>(NVCmdGetFontSize(), hexBytes("10 10 08 10"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontSize(), NVFontSize(16, 16, 8, 16));

    // A picture of another kind sends nothing.
    auto executor = std::make_shared<RecordingExecutor>();
    NVMXLCD display(std::make_shared<NVAbstractDevice>(executor));
    display.drawWithPicture(OtherPicture());
    EXPECT_TRUE(executor->calls().empty());
}

// A picture is resampled to its stated size only when rows of that size fit the 1,024-byte field;
// a larger stated size fails the command at once, with nothing allocated for it.
TEST(DisplayCommands, BitmapsBoundedByTheirField) {
    auto image = std::make_shared<platform::image::Image>();
    image->width = 16;
    image->height = 16;
    image->rgba.assign(16 * 16 * 4, 0x00);
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::size_t bytes;  // 0: refused
    } cases[] = {
        {128, 64, 1024},   {8192, 1, 1024},
        {8193, 1, 0},      {129, 64, 0},
        {50000, 50000, 0}, {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        NVCmdDrawBitmap draw(NVPicBitmap({0, 0}, c.width, c.height, image));
        if (c.bytes == 0) {
            EXPECT_NE(packError(draw).find("bitmap"), std::string::npos);
        } else {
            EXPECT_EQ(body(draw).size(), 8 + 2 + c.bytes);  // the header, the length, the rows
        }
    }
}

TEST(DisplayEndToEnd, DrawsOnTheScreen) {
    DisplayRig rig;
    auto& lcd = *rig.lcd;
    EXPECT_EQ(lcd.LCDClass(), NVLCDClass(128, 64, 0));  // the reader's type byte 01 reads as 0
    EXPECT_EQ(lcd.fontSize(), NVFontSize(12, 12, 6, 12));

    lcd.clearScreen();
    lcd.drawWithPicture(NVPicRectangle({100, 40}, 10, 20, color(0xF800), 0));
    lcd.drawWithPicture(NVPicRectangle({80, 40}, 10, 10, color(0x07E0), 1));
    lcd.drawWithPicture(NVPicLine({0, 63}, {127, 63}, color(0x001F)));
    lcd.setCursorPosition({2, 2});
    lcd.drawWithWords("AB");
    EXPECT_EQ(dotsOf(*rig.display, 0xF800, 100, 40, 10, 20), 200);  // filled
    EXPECT_EQ(dotsOf(*rig.display, 0x07E0, 80, 40, 10, 10), 36);    // outlined
    EXPECT_EQ(dotsOf(*rig.display, 0x001F, 0, 63, 128, 1), 128);
    EXPECT_GT(dotsOf(*rig.display, 0x0000, 2, 2, 16, 12), 10);  // the letters' ink
    auto cursor = lcd.cursorPosition();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->y, 2);
    EXPECT_GT(cursor->x, 2);

    // A bitmap: its dark dots in the normal text colour.
    auto image = std::make_shared<platform::image::Image>();
    image->width = 16;
    image->height = 2;
    image->rgba.assign(16 * 2 * 4, 0xFF);
    for (int x = 0; x < 16; x += 2) std::fill_n(&image->rgba[static_cast<std::size_t>(x) * 4], 3, 0x00);
    lcd.drawWithPicture(NVPicBitmap({40, 30}, 16, 2, image));
    EXPECT_EQ(dotsOf(*rig.display, 0x0000, 40, 30, 16, 1), 8);
    EXPECT_EQ(dotsOf(*rig.display, 0x0000, 40, 31, 16, 1), 0);
    // A picture declared at half its pixel size (drawn at scale 2): its rows go at the declared
    // 8 x 2 dots, one byte each, not at the image's 16 x 4.
    auto solid = std::make_shared<platform::image::Image>();
    solid->width = 16;
    solid->height = 4;
    solid->scale = 2;
    solid->rgba.assign(16 * 4 * 4, 0x00);
    lcd.drawWithPicture(NVPicBitmap({40, 40}, 8, 2, solid));
    const Bytes drawn = requestBodies(*rig.reader, "A107").back();
    EXPECT_EQ(Bytes(drawn.begin() + 4, drawn.end()), hexBytes("00 08 00 02 00 02 FF FF"));
    EXPECT_EQ(dotsOf(*rig.display, 0x0000, 40, 40, 8, 2), 16);
    EXPECT_EQ(dotsOf(*rig.display, 0x0000, 48, 40, 8, 2), 0);

    // Refresh mode 1: nothing shows until the flush.
    lcd.setFlushType(1);
    lcd.clearScreen();
    EXPECT_EQ(dotsOf(*rig.display, 0xF800, 100, 40, 10, 20), 200);
    lcd.flush();
    EXPECT_EQ(dotsOf(*rig.display, 0xF800, 100, 40, 10, 20), 0);

    lcd.setReversalBackgroundColor(color(0x001F));
    lcd.setDisplayType(1);
    lcd.setFlushType(0);
    lcd.setCursorPosition({0, 0});
    lcd.drawWithWords("中");
    EXPECT_GT(dotsOf(*rig.display, 0x001F, 0, 0, 12, 12), 20);  // the reversed background box
    lcd.disableBackgroundLight();
    EXPECT_FALSE(rig.display->backlight());
    EXPECT_EQ(lcd.echo(hexBytes("AA BB CC")), hexBytes("AA BB CC"));
    EXPECT_EQ(rig.display->texts(), (std::vector<std::string>{"AB", "中"}));
    EXPECT_EQ(requestBodies(*rig.reader, "A10E").at(0), hexBytes("00 02 41 42 00"));
    EXPECT_FALSE(platform::image::encodePNG(rig.display->snapshot(3)).empty());

    // A closed device sends nothing and gives nothing.
    rig.device->destroy();
    EXPECT_EQ(lcd.LCDClass(), std::nullopt);
    EXPECT_EQ(lcd.echo(hexBytes("01")), std::nullopt);
}

// The menu waits on the reader for the card-holder's pick, made from another thread.
TEST(DisplayEndToEnd, MenuPick) {
    DisplayRig rig;
    ExampleMenu menu;
    auto show = [&](std::int32_t timeout) {
        return std::make_unique<Bounded<MenuPtr>>([&, timeout] { return rig.lcd->showMenu(menu.root, timeout); });
    };

    auto picked = show(30);
    ASSERT_TRUE(driveUntil([&] { return rig.display->menuWaiting(); })) << "the menu never reached the reader";
    EXPECT_EQ(rig.display->lastMenu().size(), 2u);
    rig.display->menuPick("00002");
    ASSERT_TRUE(hasReturned(*picked)) << "the menu never returned the pick";
    EXPECT_EQ(picked->result(), menu.button);

    struct Case {
        const char* name;
        std::optional<std::string> pick;  // none: the cancel key
    } nothing[] = {{"cancel key", std::nullopt}, {"an eCode the menu does not hold", "00077"}};
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.name);
        rig.display->menuPick(c.pick);  // made before the menu shows: kept for it
        auto shown = show(30);
        ASSERT_TRUE(hasReturned(*shown)) << "the menu never returned";
        EXPECT_EQ(shown->result(), nullptr);
    }

    // The reader's own time-out (1 s of clock time) ends the menu with nothing picked.
    auto timedOut = show(1);
    ASSERT_TRUE(hasReturned(*timedOut)) << "the menu never timed out";
    EXPECT_EQ(timedOut->result(), nullptr);

    // A menu that cannot be encoded is not sent.
    const auto sent = requestBodies(*rig.reader, "A10F").size();
    auto wide = NVMenuRoot::newInstance();
    for (int i = 0; i < 10; ++i) NVMenuObj::createButtonMenu(wide, "0000" + std::to_string(i), "W");
    EXPECT_EQ(rig.lcd->showMenu(wide, 30), nullptr);
    EXPECT_EQ(requestBodies(*rig.reader, "A10F").size(), sent);
}
