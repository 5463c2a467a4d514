// The driver's check of a screen's texts: cut and overlapping texts are found, texts hidden
// under an opaque card or floating in a toast are not.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

std::shared_ptr<Label> label(const std::shared_ptr<View>& in, Rect frame, const std::string& text) {
    auto l = std::make_shared<Label>(frame, text);
    l->setFont(Font::system(15));
    in->addSubview(l);
    return l;
}

TEST(LayoutCheck, FindsCutAndOverlappingTextsOnly) {
    testing::UiTestScope ui;
    auto screen = std::make_shared<View>(ui.window()->bounds());
    screen->setBackgroundColor(Color::white());
    ui.window()->addSubview(screen);
    auto& d = ui.driver();

    label(screen, {20, 20, 200, 30}, "版本信息");
    auto wrapped = label(screen, {20, 60, 100, 70}, "一段会换行的说明文字共有十六个字");
    wrapped->setNumberOfLines(0);
    EXPECT_TRUE(d.layoutProblems().empty());

    // One line wider than its box; a wrapping label too low for its lines.
    auto wide = label(screen, {20, 130, 60, 30}, "清理缓存成功");
    wrapped->setFrame({20, 60, 100, 30});
    auto problems = d.layoutProblems();
    ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("cut"), std::string::npos);
    wide->setFrame({20, 130, 200, 30});
    wrapped->setFrame({20, 60, 100, 70});

    // Two texts over each other; a button title in the same place.
    label(screen, {60, 25, 200, 30}, "联系我们");
    auto button = std::make_shared<Button>(Rect{20, 170, 80, 40}, "确定");
    screen->addSubview(button);
    label(screen, {30, 175, 100, 30}, "取消");
    problems = d.layoutProblems();
    EXPECT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    for (auto& p : problems) EXPECT_EQ(p.rfind("overlap", 0), 0u) << p;

    // Under an opaque card the texts below do not count; a toast floats over everything.
    auto card = std::make_shared<View>(Rect{0, 0, 375, 260});
    card->setBackgroundColor(Color::white());
    screen->addSubview(card);
    label(card, {20, 100, 200, 30}, "卡片上的字");
    Toast::show(screen, "图片上传失败，请重新上传", std::chrono::seconds(2));
    EXPECT_TRUE(d.layoutProblems().empty()) << ::testing::PrintToString(d.layoutProblems());

    // A text half outside the card that clips it.
    card->setClipsToBounds(true);
    label(card, {20, 245, 200, 30}, "被裁掉的字");
    problems = d.layoutProblems();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("clipped"), std::string::npos);
}

}  // namespace
}  // namespace platform::ui
