#include <gtest/gtest.h>

#include <string>

#include "install/plugin_links.h"

namespace zipsetup {
namespace {

TEST(PluginLinksTest, CommandForTheDocumentedExample) {
  EXPECT_EQ(PluginLinkArguments("C:\\Program Files\\", "App", "D:\\Apps\\App"),
            "/c C: & "
            "mkdir \"C:\\Program Files\\VSTPlugins\" & "
            "cd \"C:\\Program Files\\VSTPlugins\" & "
            "mklink /D \"App\" \"D:\\Apps\\App\" & "
            "mkdir \"C:\\Program Files\\Steinberg\\VSTPlugins\" & "
            "cd \"C:\\Program Files\\Steinberg\\VSTPlugins\" & "
            "mklink /D \"App\" \"D:\\Apps\\App\" & "
            "mkdir \"C:\\Program Files\\Common Files\\VST3\" & "
            "cd \"C:\\Program Files\\Common Files\\VST3\" & "
            "mklink /D \"App\" \"D:\\Apps\\App\"");
}

TEST(PluginLinksTest, BlanksAndAmpersandsStayInsideQuotes) {
  const auto arguments =
      PluginLinkArguments("E:\\Progs\\", "Rock & Roll", "E:\\A & B\\Rock & Roll");
  ASSERT_TRUE(arguments.has_value());
  EXPECT_TRUE(arguments->starts_with("/c E: & mkdir \"E:\\Progs\\VSTPlugins\" & "));
  EXPECT_TRUE(arguments->ends_with(" & mklink /D \"Rock & Roll\" \"E:\\A & B\\Rock & Roll\""));
}

TEST(PluginLinksTest, TextsThatWouldBreakOutOfTheirQuotesStartNothing) {
  const std::string cases[] = {"a\"b", "50%",  "%PATH%", "a\rb",
                               "a\nb", "a\tb", "a\x7f",  std::string("a\0b", 3)};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PluginLinkArguments("C:\\Program Files\\", text, "D:\\Apps\\App"));
    EXPECT_FALSE(PluginLinkArguments("C:\\Program Files\\", "App", "D:\\" + text));
    EXPECT_FALSE(PluginLinkArguments("C:\\" + text + "\\", "App", "D:\\Apps\\App"));
  }
  EXPECT_TRUE(PluginLinkArguments("C:\\Program Files\\", "\u00dcn (x64) [1] ^!", "D:\\A"));
}

TEST(PluginLinksTest, DriveOfPaths) {
  EXPECT_EQ(DriveOf("C:\\Program Files\\"), "C:");
  EXPECT_EQ(DriveOf("d:"), "d:");
  EXPECT_EQ(DriveOf("\\\\server\\share\\Program Files\\"), "\\\\server\\share");
  EXPECT_EQ(DriveOf("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(DriveOf("\\Program Files\\"), "");
  EXPECT_EQ(DriveOf(""), "");
}

}  // namespace
}  // namespace zipsetup
