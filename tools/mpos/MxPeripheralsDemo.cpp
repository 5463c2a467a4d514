/*
 * Exercises the display and printer modules of a device connected to a reader emulator with the
 * VA11, display and printer behaviour installed. The menu is shown from the global queue because
 * showMenu blocks until a pick. This thread waits until the emulated display has the menu, saves a
 * snapshot, then makes the pick and collects the returned item. The printer then prints a text
 * line, a drawn receipt bitmap and a paper feed, and the emulated paper is saved as a PNG.
 */
#include "MxPeripheralsDemo.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/core/Queue.h"
#include "platform/image/Png.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Renderer.h"
#include "sdk/mx/device/NVMXLCD.h"
#include "sdk/mx/device/NVMXPrinter.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sim/readers/mx/MxDisplayReader.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxPrinterReader.h"
#include "sim/readers/mx/MxVa11Reader.h"

namespace mpos {

namespace {

class Quiet : public mx::NVDeviceEventListener {};

// Returns false for an empty buffer as well as for a failed write, so an empty PNG counts as not
// written.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && file.good();
}

// A sales slip drawn as the application would hand it to the printer: 384 dots wide, black on
// white.
platform::image::Image receiptImage() {
    using namespace platform::ui;
    const std::vector<std::pair<std::string, double>> lines = {
        {"签购单  SALES SLIP", 26},     {"商户名称: 示例便利店", 20}, {"终端号: 12345678", 20},
        {"卡号: 622202******0128", 20}, {"交易类型: 消费", 20},       {"金额: RMB 12.34", 26},
        {"日期: 2026-12-11 14:07", 20}, {"持卡人签名:", 20},
    };
    // Eight lines of 34 dots, plus 24 above and 60 below, give 24 + 272 + 60 = 356 dots, leaving
    // room for the signature line.
    const double height = 24 + 34 * static_cast<double>(lines.size()) + 60;
    return Renderer::drawImage({384, height}, 1.0, [&](Canvas& canvas) {
        canvas.fillRect({0, 0, 384, height}, Color::white());
        canvas.strokeRect({4, 4, 376, height - 8}, Color::black(), 2);
        double y = 16;
        for (const auto& [text, size] : lines) {
            canvas.text(text, {16, y, 352, 32}, Font::system(size), Color::black(), TextAlignment::Left, 1);
            y += 34;
        }
        // After the last line, y is 16 + 8 × 34 = 288, so the signature rule is drawn at 324,
        // inside the border that ends at 352.
        canvas.line({120, y + 36}, {360, y + 36}, Color::black(), 2);
    });
}

}  // namespace

int runMxPeripheralsDemo(std::ostream& out, const std::string& outDir) {
    out << "== MX-series display and printer: a menu on the reader's screen, a receipt on its paper\n";
    // Creates the folder first so both PNG files can be opened for writing.
    std::filesystem::create_directories(outDir);
    auto reader = sim::MxReaderEmulator::create();
    auto va11 = sim::MxVa11Reader::install(reader);
    auto display = sim::MxDisplayReader::install(reader);
    auto paper = sim::MxPrinterReader::install(reader);
    mx::NVMXSeriesDriver driver({std::make_shared<sim::MxLoopbackConnector>(reader)});
    auto quiet = std::make_shared<Quiet>();
    auto device = std::dynamic_pointer_cast<mx::NVMXSeriesDevice>(
        driver.connectWithConnParams(sim::MxLoopbackConnParams(), quiet, quiet, nullptr));
    if (!device) {
        out << "  no device\n";
        return 1;
    }
    auto lcd = std::dynamic_pointer_cast<mx::NVMXLCD>(device->standardModuleWithModuleType(mx::kModuleLCD));
    auto printer = std::dynamic_pointer_cast<mx::NVMXPrinter>(device->standardModuleWithModuleType(mx::kModulePrinter));

    // The menu blocks its caller until the card-holder picks, so it is shown from a background
    // queue; the scripted card-holder picks "查询余额".
    auto root = mx::NVMenuRoot::newInstance();
    mx::NVMenuObj::createButtonMenu(root, "00001", "消费");
    auto query = mx::NVMenuObj::createButtonMenu(root, "00002", "查询余额");
    mx::NVMenuObj::createButtonMenu(root, "00003", "撤销");
    auto picked = std::make_shared<std::promise<mx::MenuPtr>>();
    auto pickedFuture = picked->get_future();
    platform::GlobalQueue::async([lcd, root, picked] { picked->set_value(lcd->showMenu(root, 60)); });
    // The snapshot is taken only once the menu is on the display, and before the pick is made.
    const bool shown = display->waitForMenu();
    const bool snapshot =
        shown && writeFile(outDir + "/display-menu.png", platform::image::encodePNG(display->snapshot(3)));
    display->menuPick("00002");
    // Three minutes guard against a showMenu that never returns; on a time-out, item stays null.
    const bool returned = pickedFuture.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
    const mx::MenuPtr item = returned ? pickedFuture.get() : nullptr;
    out << "  menu (A10F) of " << display->lastMenu().size() << " items on the screen ("
        << (snapshot ? outDir + "/display-menu.png" : "no picture") << ")\n";
    out << "  the card-holder picked 00002: " << (item ? item->menuName().value_or("?") : "nothing") << "\n";

    printer->initialize();
    printer->setDensity(10);
    printer->printWithString("MPOS 测试打印", 10);
    const auto image = receiptImage();
    const auto error = printer->printWithBitmap(image, 30);
    printer->paperThrowWithType(0, 2);
    // Counts every 1B50 request this emulator received and reports one fewer as the bitmap's
    // blocks.
    const auto blocks = reader->requestCount("1B50") - 1;
    // The receipt file is written only when the bitmap print returned no error.
    const bool printed = !error && writeFile(outDir + "/receipt.png", platform::image::encodePNG(paper->paper(2)));
    out << "  receipt image " << image.width << " x " << image.height << " dots printed in " << blocks
        << " blocks (1B50 \"M\"), paper " << paper->rows().size() << " dot rows ("
        << (printed ? outDir + "/receipt.png" : "not printed") << ")\n";
    device->destroy();
    // Compares pointers, so the pick must come back as the very item created for 00002.
    return item == query && printed ? 0 : 1;
}

}  // namespace mpos
