// The scheduled task's definition: principal SYSTEM, the boot trigger and the
// device-configured event trigger each after the delay, the tool's path
// quoted and escaped, and the file in UTF-16LE with its byte-order mark.
#include <gtest/gtest.h>

#include "display/RestoreTask.h"
#include "store/AnsiText.h"

namespace quorvane {
namespace {

TEST(RestoreTask_Xml, SystemBootAndDeviceEventTriggersAndTheQuotedTool) {
    const std::string xml = RestoreTaskXml("C:\\Program Files (x86)\\A&B\\x64\\quorvane-cli.exe");
    for (const char* part : {
             "<UserId>S-1-5-18</UserId>",
             "<BootTrigger>\r\n      <Enabled>true</Enabled>\r\n      <Delay>PT1M</Delay>",
             "<EventTrigger>",
             "Path=&quot;Microsoft-Windows-Kernel-PnP/Configuration&quot;",
             "*[System[(EventID=400)]]",
             "</Subscription>\r\n      <Delay>PT1M</Delay>",
             "<Command>&quot;C:\\Program Files (x86)\\A&amp;B\\x64\\quorvane-cli.exe&quot;</Command>",
             "<Arguments>restore-kept</Arguments>",
             "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
         }) {
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(xml.find("{4D36E968"), std::string::npos);  // no class filter: the tool is cheap to run
}

TEST(RestoreTask_Xml, TheFileIsUtf16WithItsMarkAndKeepsAPathBeyondAnsi) {
    const std::string tool = "C:\\Program Files\\Qu\xC3\xB6rvane \xCE\xA9\\quorvane-cli.exe";  // ö, Ω
    const std::string file = Utf16FileOfText(RestoreTaskXml(tool));
    EXPECT_EQ(file.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_NE(file.find(Utf16LeFromUtf8("<Command>&quot;" + tool + "&quot;</Command>")), std::string::npos);
}

}  // namespace
}  // namespace quorvane
