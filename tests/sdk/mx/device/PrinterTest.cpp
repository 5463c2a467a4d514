// Print images and the printer: the black-and-white rules, the block layout and its refusals, the
// printer's command bodies, and printing text and images on the emulated printer, whose paper
// must show the converted rows.
#include <gtest/gtest.h>

#include "platform/image/Png.h"
#include "sdk/mx/device/NVMXPrinter.h"
#include "sim/readers/mx/MxPrinterReader.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"

using namespace mx;
using namespace mx::test;
namespace pi = mx::printimage;

namespace {

Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A width × height image whose pixel (x, y) is dark where `dark` says.
platform::image::Image pattern(int width, int height, const std::function<bool(int, int)>& dark) {
    platform::image::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) continue;
            auto* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = p[1] = p[2] = 0x20;
        }
    }
    return image;
}

bool diagonal(int x, int y) { return (x + y) % 7 == 0 || x < 3; }

struct PrinterRig : DeviceRig {
    PrinterRig() : DeviceRig(RigTime::followed) {
        paper = sim::MxPrinterReader::install(reader);
        printer = module<NVMXPrinter>(kModulePrinter);
        EXPECT_TRUE(printer);
    }
    std::shared_ptr<sim::MxPrinterReader> paper;
    std::shared_ptr<NVMXPrinter> printer;
};

bool dotAt(const Bytes& row, int x) { return (row[static_cast<std::size_t>(x) / 8] & (0x80u >> (x % 8))) != 0; }

}  // namespace

TEST(PrintImage, BlackAndWhiteRules) {
    // Four bytes a pixel: grey 95 prints, 96 does not; the fourth byte plays no part.
    struct Grey {
        Bytes pixel;
        bool dot;
    } greys[] = {{hexBytes("00 00 00 FF"), true},
                 {hexBytes("5F 5F 5F 00"), true},    // 95
                 {hexBytes("60 60 60 FF"), false},   // 96
                 {hexBytes("FF 00 00 FF"), true},    // 76
                 {hexBytes("00 FF FF 00"), false}};  // 178
    for (std::size_t i = 0; i < std::size(greys); ++i) {
        SCOPED_TRACE(i);
        auto converted = pi::grayBinaryDataWithImage(RawImage::fromBytes(greys[i].pixel, 1, 1));
        ASSERT_TRUE(converted);
        EXPECT_EQ(*converted, hexBytes(greys[i].dot ? "00 00 00 FF" : "FF FF FF FF"));
    }
    // One byte a pixel: only 0 is black.
    EXPECT_EQ(pi::grayBinaryDataWithImage(RawImage::fromBytes(hexBytes("00 01"), 2, 1)),
              hexBytes("00 00 00 FF FF FF FF FF"));
    EXPECT_EQ(pi::grayBinaryBytesWithImage(hexBytes("00 05 00")), hexBytes("FF 00 FF"));
    EXPECT_EQ(pi::grayBinaryDataWithImage(RawImage::fromBytes({}, 0, 0)), Bytes{});

    // Rows of another stride are read row by row.
    auto strided = RawImage::withLayout(hexBytes("FF FF FF FF EE EE | 00 00 00 FF EE EE"), 1, 2, 4, 6);
    EXPECT_EQ(pi::grayBinaryDataWithImage(strided), hexBytes("FF FF FF FF 00 00 00 FF"));
    // Pixel data that is neither one nor four bytes a pixel (an image drawn at twice its size,
    // two bytes a pixel, a stride the data cannot hold) converts to nothing, not to black.
    EXPECT_EQ(pi::grayBinaryDataWithImage(RawImage::fromBytes(Bytes(8, 0xFF), 2, 2)), std::nullopt);
    EXPECT_EQ(pi::grayBinaryDataWithImage(RawImage::withLayout(Bytes(8, 0xFF), 1, 2, 4, 6)), std::nullopt);
    EXPECT_EQ(pi::gray2BinaryWithImage(RawImage::fromBytes(Bytes(8, 0xFF), 2, 2)), nullptr);
    // An image drawn at twice its point size prints at its size, with its content.
    auto twice = pattern(8, 4, [](int x, int) { return x < 4; });
    twice.scale = 2;
    auto raw = RawImage::fromImage(twice);
    EXPECT_EQ(raw.width, 4);
    EXPECT_EQ(raw.height, 2);
    EXPECT_EQ(pi::grayBinaryDataWithImage(raw),
              hexBytes("000000FF 000000FF FFFFFFFF FFFFFFFF 000000FF 000000FF FFFFFFFF FFFFFFFF"));

    // The print command's converters read four bytes a pixel, never past the data.
    const auto oneByte = RawImage::fromBytes(hexBytes("00 01 00 01"), 2, 2);
    EXPECT_EQ(NVCmdPrintData::bytesWithImage(oneByte), std::nullopt);
    EXPECT_EQ(NVCmdPrintData::gray2BinaryWithImage(oneByte), nullptr);
    EXPECT_EQ(NVCmdPrintData::bytesWithImage(RawImage::fromBytes(hexBytes("00 FF FF FF | FF FF FF FF | FF FF FF FF | "
                                                                          "00 00 00 00"),
                                                                 2, 2)),
              hexBytes("80 40"));
    auto image = NVCmdPrintData::gray2BinaryWithImage(RawImage::fromBytes(hexBytes("10 10 10 FF"), 1, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, hexBytes("00 00 00 FF"));
}

TEST(PrintImage, BlocksAndTheirLayout) {
    auto header = pi::initializedBitmapBuffer(12, 384, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(Bytes(header->begin(), header->begin() + 6), hexBytes("03 84 00 12 00 00"));
    EXPECT_EQ(header->size(), 6u + 12 * 48);
    EXPECT_EQ(pi::getWidthBytesLen(10), 2);
    EXPECT_EQ(pi::getByteOffset(8, 0, 10), 7);
    EXPECT_EQ(pi::getBitOffset(8), 7);
    EXPECT_EQ(pi::initializedBitmapBuffer(1, 10000, 0), std::nullopt);

    // Dot 8 of row 0 of a 10-dot image is bit 7 of byte 7; a pixel that is not pure white prints.
    Bytes pixels(10 * 2 * 4, 0xFF);
    pixels[8 * 4] = 0xFE;
    pixels[(10 + 9) * 4 + 3] = 0x00;  // only the fourth byte differs: still white
    auto block = pi::calcBufferWithBitmap(UIImagePixBuffer(pixels, 10, 2), 0, 2, 10, 5);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, hexBytes("00 10 00 02 00 05 | 00 80 | 00 00"));

    struct Case {
        std::int32_t width, height, position;
        std::vector<std::pair<std::int32_t, std::int32_t>> blocks;  // empty: refused
    } cases[] = {
        {384, 30, 0, {{0, 12}, {12, 12}, {24, 6}}},
        {384, 24, 0, {{0, 12}, {12, 12}}},
        {384, 12, 0, {{0, 12}}},
        {384, 0, 0, {{0, 0}}},
        {4800, 2, 0, {{0, 1}, {1, 1}}},
        {0, 10, 0, {}},
        {4801, 1, 0, {}},
        {-8, 1, 0, {}},
        {384, 1, -1, {}},
        {8, 1, 10000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.position));
        auto layout = pi::layoutFor(c.width, c.height, c.position);
        ASSERT_EQ(layout.ok(), !c.blocks.empty());
        if (layout.ok()) {
            EXPECT_EQ(layout.value().blocks, c.blocks);
        } else {
            EXPECT_EQ(layout.error()->code(), kPackErrorCode);
        }
    }
    EXPECT_EQ(NVMXPrinter::centredPosition(384), 0);
    EXPECT_EQ(NVMXPrinter::centredPosition(200), 92);
    EXPECT_EQ(NVMXPrinter::centredPosition(201), 91);
}

TEST(PrinterCommands, BodiesAndAnswers) {
    NVExceptionErrorStack::sharedInstance().clearAll();
    auto density = NVCmdSetDensity::initWithDensity(15);
    ASSERT_TRUE(density);
    EXPECT_EQ(body(*density), hexBytes("42 0F"));
    EXPECT_EQ(NVCmdSetDensity::initWithDensity(16), nullptr);
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"density should below to 0x0F!"});
    EXPECT_EQ(body(NVCmdSetLineSpace(6)), hexBytes("45 06"));
    EXPECT_EQ(body(NVCmdPaperThrow(0, 3)), hexBytes("4C 03"));
    EXPECT_EQ(body(NVCmdPrinterInit()), hexBytes("30"));

    auto text = NVCmdPrintData::initWithInput("AB");
    ASSERT_TRUE(text);
    EXPECT_EQ(body(*text), hexBytes("5A FF 00 00 00 FF FF FF FF FF FF FF FF 00 02 41 42"));
    auto authenticated = NVCmdPrintData::initWithContext(
        NVPrintContext(1, NVWorkingKey(2, hexBytes("11 22 33 44 55 66 77 88")), hexBytes("A1 A2 A3 A4 A5 A6 A7 A8")),
        ascii("X"));
    EXPECT_EQ(body(*authenticated),
              hexBytes("5A 00 02 00 08 11 22 33 44 55 66 77 88 A1 A2 A3 A4 A5 A6 A7 A8 00 01 58"));
    EXPECT_EQ(body(*NVCmdPrintData::initWithBitmap(hexBytes("00 08 00 01 00 00 80"))),
              hexBytes("4D FF 00 00 00 FF FF FF FF FF FF FF FF 00 07 00 08 00 01 00 00 80"));

    // A context of another type leaves the MAC unset: the command cannot be sent.
    NVExceptionErrorStack::sharedInstance().clearAll();
    auto other = NVCmdPrintData::initWithContext(NVPrintContext(5, std::nullopt, std::nullopt), ascii("X"));
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"not support mac algorithm:5"});
    EXPECT_NE(packError(*other).find("macData"), std::string::npos);
    // Text GB18030 cannot hold makes no command.
    EXPECT_EQ(NVCmdPrintData::initWithInput("\xFF"), nullptr);
    EXPECT_EQ(pushedReasons().back(), "-106 : cann't convert string to data by GBK");

    struct Result {
        const char* pair;
        std::int32_t value;
    } results[] = {{"00", 0}, {"01", 1}, {"08", 4}, {"45", 10}, {"99", 13}};
    for (const auto& r : results) {
        auto answer = mx::test::answer<NVCmdPrintDataResponse>(*text, ascii(r.pair));
        ASSERT_TRUE(answer) << r.pair;
        EXPECT_EQ(answer->printResult, r.value) << r.pair;
    }
}

TEST(PrinterEndToEnd, TextAndImagesOnThePaper) {
    PrinterRig rig;
    auto& printer = *rig.printer;
    printer.initialize();
    printer.setDensity(12);
    printer.setDensity(16);  // not sent
    printer.setLineSpace(6);
    printer.setWordStockType(1);
    printer.setFontType(1, 0, 1);
    EXPECT_EQ(rig.paper->density(), 12);
    EXPECT_EQ(rig.paper->lineSpace(), 6);
    EXPECT_EQ(rig.paper->wordStock(), '2');
    EXPECT_EQ(rig.paper->fontSetting(), ascii("CHD"));
    EXPECT_EQ(requestBodies(*rig.reader, "1B53").size(), 4u);

    printer.printWithString("AB 合计 12.34", 10);
    EXPECT_EQ(rig.paper->texts(), std::vector<std::string>{"AB 合计 12.34"});
    const auto textRows = rig.paper->rows().size();
    EXPECT_GT(textRows, 20u);
    printer.paperThrowWithType(1, 8);
    EXPECT_EQ(rig.paper->rows().size(), textRows + 8);

    // An image 200 dots wide, centred at 92: two blocks (24 and 6 rows); the paper shows exactly
    // the converted rows.
    const auto image = pattern(200, 30, diagonal);
    EXPECT_EQ(printer.printWithBitmap(image, 10), nullptr);
    auto blocks = requestBodies(*rig.reader, "1B50");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Bytes(blocks[1].begin() + 15, blocks[1].begin() + 21), hexBytes("02 00 00 24 00 92"));
    EXPECT_EQ(Bytes(blocks[2].begin() + 15, blocks[2].begin() + 21), hexBytes("02 00 00 06 00 92"));
    const auto rows = rig.paper->rows();
    ASSERT_EQ(rows.size(), textRows + 8 + 30);
    // The paper's PNG, read back, shows the same dots.
    const auto png = platform::image::decodePNG(platform::image::encodePNG(rig.paper->paper()));
    ASSERT_EQ(png.width, 384);
    ASSERT_EQ(static_cast<std::size_t>(png.height), rows.size());
    for (int y = 0; y < 30; ++y) {
        const std::size_t line = textRows + 8 + static_cast<std::size_t>(y);
        for (int dot = 0; dot < 384; ++dot) {
            const bool expected = dot >= 92 && dot < 292 && diagonal(dot - 92, y);
            ASSERT_EQ(dotAt(rows[line], dot), expected) << "row " << y << " dot " << dot;
            ASSERT_EQ(png.rgba[(line * 384 + static_cast<std::size_t>(dot)) * 4] == 0, expected) << "pixel " << y;
        }
    }

    // Data under a context, with and without the check first: the same command.
    const NVPrintContext context(1, NVWorkingKey(3, hexBytes("0102030405060708")), hexBytes("0000000000000001"));
    printer.printWithContext(context, ascii("P"), 5);
    printer.checkThenPrintWithContext(context, ascii("P"), 5);
    blocks = requestBodies(*rig.reader, "1B50");
    EXPECT_EQ(blocks[blocks.size() - 1], blocks[blocks.size() - 2]);
    EXPECT_EQ(rig.paper->lastAuthentication().keyIndex, 3);

    // The status, and none (not 0) when no answer came.
    rig.va11->setPrinterStatus(0x40);
    EXPECT_EQ(printer.status(), 3);
    rig.reader->on("1B47").once().code("05");
    EXPECT_EQ(printer.status(), std::nullopt);
    // A byte outside the table, or two states at once, is no status at all (never "OK").
    for (std::uint8_t byte : {0x01, 0x44, 0xFF}) {
        rig.va11->setPrinterStatus(byte);
        EXPECT_EQ(printer.status(), std::nullopt) << int{byte};
    }
}

// An image print stops at the first block that fails and reports it; an image with no block
// layout is refused at once, nothing sent.
TEST(PrinterEndToEnd, FailuresStopTheImage) {
    PrinterRig rig;
    const auto image = pattern(384, 30, diagonal);
    struct Case {
        const char* name;
        std::function<void(sim::MxReaderEmulator&)> script;
        int code;
    } cases[] = {
        {"printer error result", [](sim::MxReaderEmulator& r) { r.on("1B50").once().answer(ascii("01")); }, -103},
        {"reader refusal", [](sim::MxReaderEmulator& r) { r.on("1B50").once().code("05"); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.reader->clearTrace();
        c.script(*rig.reader);
        auto error = rig.printer->printWithBitmap(image, 10);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(requestBodies(*rig.reader, "1B50").size(), 1u);
    }

    // A cancel while the first block waits: no further block.
    rig.reader->clearTrace();
    rig.reader->on("1B50").once().silent();
    Bounded<ErrorPtr> printing([&] { return rig.printer->printWithBitmap(image, 30); });
    ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount("1B50") == 1; }))
        << "the first block never reached the reader";
    ASSERT_TRUE(
        runBeside([&] { rig.device->cancelCurrentExecute(); }, [&] { return rig.reader->requestCount("1D08") == 1; }));
    ASSERT_TRUE(hasReturned(printing)) << "the cancelled print never returned";
    EXPECT_TRUE(isKindOf<NVDeviceInvokeCanceledError>(printing.result()));
    EXPECT_EQ(requestBodies(*rig.reader, "1B50").size(), 1u);

    // Widths 0 and 4801, and a position the header cannot hold: refused, not hung.
    rig.reader->clearTrace();
    for (const auto& raw : {RawImage::fromBytes({}, 0, 10), RawImage::fromBytes(Bytes(4801 * 4, 0), 4801, 1)}) {
        Bounded<ErrorPtr> refused([&] { return rig.printer->printWithPosition(0, raw, 10); });
        ASSERT_TRUE(hasReturned(refused)) << "the refused print never returned";
        const ErrorPtr error = refused.result();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), kPackErrorCode);
    }
    EXPECT_TRUE(rig.printer->printWithBitmap(pattern(400, 2, diagonal), 10));                    // wider than the paper
    EXPECT_TRUE(rig.printer->printWithPosition(0, RawImage::fromBytes(Bytes(6, 0), 3, 1), 10));  // 2 bytes a pixel
    EXPECT_EQ(requestBodies(*rig.reader, "1B50").size(), 0u);

    // The waits: the time-out's whole seconds.
    auto executor = std::make_shared<RecordingExecutor>();
    NVMXPrinter recorded(std::make_shared<NVAbstractDevice>(executor));
    recorded.printWithString("A", 7.9);
    EXPECT_EQ(executor->calls().back().timeout, 7);
    recorded.initialize();
    EXPECT_EQ(executor->calls().back().timeout, -1);
}
