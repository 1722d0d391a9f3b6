// The job file reader: its line syntax, sections and keys, DEFAULT, continuation, references,
// and the texts of its failures.
#include "ini_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ldr::test {
namespace {

// One value looked up in a text; `value` empty means the lookup fails with `error`.
struct lookup_case {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  // An empty string here means a successful lookup of an empty value, which is not the same as
  // nullopt.
  std::optional<std::string> value;
  std::string error;
};

// Every text here parses, even where the lookup fails: percent signs and references are examined
// only when a key is read, so a bad value in one key leaves the others usable.
TEST(IniReader, ValuesAndLookupFailures) {
  // A reference is looked up from the section asked for, not from where the value was written: k
  // in DEFAULT is %(base)s.bin, and read through [S] it finds base = a and gives a.bin. A
  // continuation is a line indented deeper than its key. Blank lines are kept between its parts
  // but dropped at its end, and comment lines vanish. Key names ignore case, section names do not.
  const lookup_case cases[] = {
      {"equals sign", "[S]\nk = v\n", "S", "k", "v", ""},
      {"colon", "[S]\nk: v\n", "S", "k", "v", ""},
      {"blanks around key and value", "[S]\n \tk\t=   a b \t\n", "S", "k", "a b", ""},
      {"first separator splits", "[S]\nk = a=b:c\n", "S", "k", "a=b:c", ""},
      {"colon before equals", "[S]\nk: a=b\n", "S", "k", "a=b", ""},
      {"no inline comments", "[S]\nk = a;b # c\n", "S", "k", "a;b # c", ""},
      {"empty value", "[S]\nk =\n", "S", "k", "", ""},
      {"whole-line comments, also indented", "# c\n; c\n[S]\n# k = x\nk = v\n  ; c\n", "S", "k", "v", ""},
      {"key names ignore case", "[S]\nPath1 = v\n", "S", "PATH1", "v", ""},
      {"same key in two sections", "[S]\nk = 1\n[T]\nk = 2\n", "T", "k", "2", ""},
      {"sections in no order", "[Z]\nk = z\n[A]\nk = a\n[M]\nk = m\n[B]\nk = b\n", "M", "k", "m", ""},
      {"DEFAULT keys seen in every section", "[DEFAULT]\nk = d\n[S]\nx = 1\n", "S", "k", "d", ""},
      {"DEFAULT after the section", "[S]\nx = 1\n[DEFAULT]\nk = d\n", "S", "k", "d", ""},
      {"section key wins over DEFAULT", "[DEFAULT]\nk = d\n[S]\nK = s\n", "S", "k", "s", ""},
      {"continuation lines", "[S]\nk = a\n  b\n\n\tc\nn = 1\n", "S", "k", "a\nb\n\nc", ""},
      {"continuation looks like a key", "[S]\nk = a\n  n = b\n", "S", "k", "a\nn = b", ""},
      {"same indent is the next key", "[S]\n  k = a\n  n = b\n", "S", "n", "b", ""},
      {"trailing blank lines not kept", "[S]\nk = a\n\n\n[T]\n", "S", "k", "a", ""},
      {"comment inside a continuation", "[S]\nk = a\n# c\n  b\n", "S", "k", "a\nb", ""},
      {"windows line ends", "[S]\r\nk = v\r\n", "S", "k", "v", ""},
      {"reference", "[S]\ndir = /x\nk = %(dir)s/y\n", "S", "k", "/x/y", ""},
      {"reference ignores case, reaches DEFAULT", "[DEFAULT]\nDir = /d\n[S]\nk = %(DIR)s/y\n", "S", "k", "/d/y", ""},
      {"DEFAULT value refers to the section", "[DEFAULT]\nk = %(base)s.bin\n[S]\nbase = a\n", "S", "k", "a.bin", ""},
      {"nested references", "[S]\na = 1\nb = %(a)s2\nk = %(b)s3\n", "S", "k", "123", ""},
      {"percent sign", "[S]\nk = 100%%\n", "S", "k", "100%", ""},
      {"bad percent in a key not read", "[S]\na = 5%\nk = v\n", "S", "k", "v", ""},
      {"missing section", "[S]\n", "T", "k", std::nullopt, "no section [T]"},
      {"section names keep case", "[s]\nk = 1\n", "S", "k", std::nullopt, "no section [S]"},
      {"section names keep blanks", "[ S ]\nk = 1\n", "S", "k", std::nullopt, "no section [S]"},
      {"DEFAULT makes no section", "[DEFAULT]\nk = 1\n", "S", "k", std::nullopt, "no section [S]"},
      {"missing key", "[S]\nPath1 = a\n", "S", "Path2", std::nullopt, "no key Path2 in section [S]"},
      {"lone percent", "[S]\nk = 50%\n", "S", "k", std::nullopt,
       "key k in section [S] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"reference without s", "[S]\na = 1\nk = %(a)d\n", "S", "k", std::nullopt,
       "key k in section [S] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"unclosed reference", "[S]\nk = %(a\n", "S", "k", std::nullopt,
       "key k in section [S] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"bad percent reached through a reference", "[S]\na = 5%\nk = x%(a)s\n", "S", "k", std::nullopt,
       "key k in section [S] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"reference to a missing key", "[S]\nk = %(dir)s\n", "S", "k", std::nullopt,
       "key k in section [S] refers to missing key dir"},
      {"reference to another section", "[T]\ndir = x\n[S]\nk = %(dir)s\n", "S", "k", std::nullopt,
       "key k in section [S] refers to missing key dir"},
      {"reference loop", "[S]\na = %(b)s\nb = %(a)s\nk = %(a)s\n", "S", "k", std::nullopt,
       "key k in section [S] has references nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ini = ini_reader::parse(c.text);
    ASSERT_TRUE(ini) << ini.error().message;
    const auto value = ini->get(c.section, c.key);
    if (c.value) {
      ASSERT_TRUE(value) << value.error().message;
      EXPECT_EQ(*value, *c.value);
    } else {
      ASSERT_FALSE(value) << *value;
      // Errors name the key that was asked for, even when the fault lies in a value it refers to:
      // with a = 5% and k = x%(a)s the message is about k. Two keys that refer to each other are
      // reported as nesting too deep.
      EXPECT_EQ(value.error().message, c.error);
    }
  }
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// A few lines of references could otherwise multiply into gigabytes or endless work.
TEST(IniReader, RunawayReferencesAreRefused) {
  // Here a holds 100 bytes, b 1000, c 10,000, and k would hold 100,000. The size limit lies
  // between the last two, so k is refused while c can still be read from the same text.
  const std::string growing = "[S]\na = " + std::string(100, 'x') + "\nb = " + repeated("%(a)s", 10) +
                              "\nc = " + repeated("%(b)s", 10) + "\nk = " + repeated("%(c)s", 10) + "\n";
  const auto ini = ini_reader::parse(growing);
  ASSERT_TRUE(ini) << ini.error().message;
  EXPECT_EQ(ini->get("S", "c").value().size(), 10000u) << "ten thousand bytes are fine";
  EXPECT_EQ(ini->get("S", "k").error().message, "key k in section [S] expands too far");

  // Empty values never reach a size limit, so the number of references is limited as well: b uses
  // 40, and k would use 40 + 40 * 40 = 1640 without producing a byte.
  const std::string busy = "[S]\na =\nb = " + repeated("%(a)s", 40) + "\nk = " + repeated("%(b)s", 40) + "\n";
  const auto empty_values = ini_reader::parse(busy);
  ASSERT_TRUE(empty_values) << empty_values.error().message;
  EXPECT_EQ(empty_values->get("S", "b").value(), "");
  EXPECT_EQ(empty_values->get("S", "k").error().message, "key k in section [S] has too many references");
}

TEST(IniReader, UnreadableTextNamesTheLine) {
  const struct {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"key before the first section", "k = v\n[S]\n", "line 1: text before the first section header"},
      {"after comments and blank lines", "# c\n\nk = v\n", "line 3: text before the first section header"},
      {"duplicate section", "[S]\na = 1\n[T]\n[S]\n", "line 4: duplicate section [S]"},
      {"duplicate empty section", "[S]\n[S]\n", "line 2: duplicate section [S]"},
      {"duplicate DEFAULT", "[DEFAULT]\n[S]\n[DEFAULT]\n", "line 3: duplicate section [DEFAULT]"},
      {"duplicate key in another case", "[S]\nPath1 = a\npath1 = b\n", "line 3: duplicate key path1 in section [S]"},
      {"duplicate key in DEFAULT", "[DEFAULT]\nk = a\nk: b\n", "line 3: duplicate key k in section [DEFAULT]"},
      // The first failure in the order of the lines, whatever its kind.
      {"a repeated key before an unreadable line", "[S]\nk = 1\nK = 2\nk v\n", "line 3: duplicate key K in section [S]"},
      {"an unreadable line before a repeated key", "[S]\nk = 1\nk v\nk = 2\n",
       "line 3: not a section header, a comment or a key with '=' or ':'"},
      {"a repeated key before a repeated section", "[S]\n[T]\nb = 1\na = 1\na = 2\n[S]\nb = 2\n",
       "line 5: duplicate key a in section [T]"},
      {"a repeated section before a key repeated in it", "[S]\nk = 1\n[S]\nk = 2\n", "line 3: duplicate section [S]"},
      {"no separator", "[S]\nk v\n", "line 2: not a section header, a comment or a key with '=' or ':'"},
      {"no key", "[S]\n = v\n", "line 2: not a section header, a comment or a key with '=' or ':'"},
      {"empty brackets", "[S]\n[]\n", "line 2: not a section header, a comment or a key with '=' or ':'"},
      {"indented text without a key above", "[S]\n  text\n",
       "line 2: not a section header, a comment or a key with '=' or ':'"},
      {"line ends of old systems", "[S]\rk = 1\rk v\r",
       "line 3: not a section header, a comment or a key with '=' or ':'"},
      {"line ends mixed in one file", "[S]\r\n\r\nk = 1\n\r\rk v",
       "line 6: not a section header, a comment or a key with '=' or ':'"},
      {"a lone carriage return far before the next line feed", "[S]\rk = 1\r\r\nk v\n",
       "line 4: not a section header, a comment or a key with '=' or ':'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ini = ini_reader::parse(c.text);
    ASSERT_FALSE(ini);
    EXPECT_EQ(ini.error().message, c.error);
  }
}

TEST(IniReader, SectionsAndOptionalKeys) {
  const auto ini = ini_reader::parse("[DEFAULT]\nd = 1\n[S]\nk = v\n[Empty]\n");
  ASSERT_TRUE(ini) << ini.error().message;
  EXPECT_TRUE(ini->has_section("S"));
  EXPECT_TRUE(ini->has_section("Empty"));
  EXPECT_FALSE(ini->has_section("s"));
  // DEFAULT is no section to a caller; its keys are seen through the other sections, as d is
  // through the empty one below.
  EXPECT_FALSE(ini->has_section("DEFAULT"));

  EXPECT_EQ(ini->find("S", "K").value(), "v");
  EXPECT_EQ(ini->find("Empty", "d").value(), "1");
  // Where get fails with a message, find succeeds with an empty optional. The .value() here
  // unwraps the result, and the optional inside is what gets compared.
  EXPECT_EQ(ini->find("S", "missing").value(), std::nullopt);
  EXPECT_EQ(ini->find("Missing", "d").value(), std::nullopt) << "a missing section has no keys, not even DEFAULT's";
}

TEST(IniReader, Integers) {
  const struct {
    const char* value;
    // Empty means the text must be refused. The whole value has to be a decimal integer with at
    // most one sign directly before the digits: 007 is 7 and not octal, 0x10 is refused, and
    // 99999999999999999999, which is past the 64-bit range, is an error and not a clamped number.
    std::optional<long long> number;
  } cases[] = {
      {"0", 0},         {"12", 12},        {"+2", 2},         {"-3", -3},         {"007", 7},
      {"two", {}},      {"", {}},          {"1.5", {}},       {"+-1", {}},        {"- 1", {}},
      {"0x10", {}},     {"1 2", {}},       {"12a", {}},       {"+", {}},          {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto ini = ini_reader::parse(std::string("[S]\nNUM = ") + c.value + "\n");
    ASSERT_TRUE(ini) << ini.error().message;
    const auto number = ini->get_integer("S", "NUM");
    if (c.number) {
      ASSERT_TRUE(number) << number.error().message;
      EXPECT_EQ(*number, *c.number);
    } else {
      ASSERT_FALSE(number);
      // Searching backwards from position 0 can match only at the start, so the rest of the
      // message is left open here.
      EXPECT_EQ(number.error().message.rfind("key NUM in section [S] is ", 0), 0u) << number.error().message;
    }
  }
  // References are expanded before the number is read, so -%(base)s becomes -4.
  EXPECT_EQ(ini_reader::parse("[S]\nbase = 4\nn = -%(base)s\n")->get_integer("S", "n").value(), -4);
  // A missing key keeps the lookup's own message, which tells it apart from a value that is no
  // number.
  EXPECT_EQ(ini_reader::parse("[S]\nk = 1\n")->get_integer("S", "NUM").error().message, "no key NUM in section [S]");
}

TEST(IniReader, YesNoValues) {
  const struct {
    const char* line;
    // Empty covers two cases that the result does not tell apart: no such key, and a value that is
    // none of the known words. Neither is an error, so a caller that must warn about a misspelt
    // word has to look at the text itself.
    std::optional<bool> value;
  } cases[] = {
      {"k = 1", true},    {"k = yes", true},  {"k = TRUE", true},  {"k = On", true},
      {"k = 0", false},   {"k = No", false},  {"k = false", false}, {"k = OFF", false},
      {"k = 2", {}},      {"k = y", {}},      {"k =", {}},          {"k = yes please", {}},
      {"other = 1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto ini = ini_reader::parse(std::string("[S]\n") + c.line + "\n");
    ASSERT_TRUE(ini) << ini.error().message;
    const auto value = ini->find_yes_no("S", "k");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, c.value);
  }
  // An unknown word such as 2 gives an empty answer, but a value that cannot be expanded fails the
  // call.
  EXPECT_FALSE(ini_reader::parse("[S]\nk = 5%\n")->find_yes_no("S", "k")) << "a bad '%' is an error of the key";
}

}  // namespace
}  // namespace ldr::test
