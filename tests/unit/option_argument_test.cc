// Which arguments name an option, as the command-line errors and compare's "--" tell them apart.
#include <gtest/gtest.h>

#include "option_argument.h"

namespace {

// In these cases a name is one or two dashes followed directly by a letter, so negative numbers
// such as -0.5 remain values, and a bare "--" names nothing.
TEST(OptionArgument, TellsOptionsFromValuesAndNamesThem)
{
    const struct {
        const char* argument;
        bool names_option;
        const char* name; // where it names one
    } cases[] = {
        {"--json", true, "--json"},
        {"--json=x.json", true, "--json"},
        {"--json=a=b", true, "--json"},
        {"-r", true, "-r"},
        {"-r3", true, "-r3"},
        {"-V", true, "-V"},
        {"--x", true, "--x"},
        {"semlock", false, ""},
        {"x.json", false, ""},
        {"", false, ""},
        {"-", false, ""},
        {"--", false, ""},
        {"---", false, ""},
        {"---json", false, ""},
        {"--=x", false, ""},
        {"-=x", false, ""},
        {"--!x", false, ""},
        {"-1", false, ""},
        {"-0.5", false, ""},
        {"-- x", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_option(c.argument), c.names_option) << c.argument;
        // The empty names in the table are never compared, as option_name is called only where an
        // option is expected.
        if (c.names_option) {
            // The name ends at the first "=", so --json=a=b gives --json, while -r3 has none and
            // stays whole.
            EXPECT_EQ(option_name(c.argument), c.name) << c.argument;
        }
    }
}

} // namespace
