// The interpreter over small [MCR] sections: how a call finds its macro and
// fills its arguments, the statements that steer a run, nested calls, the
// limits of a body and of a name, and runs over the tagged items.
#include <string>
#include <vector>

#include "common/command/run.h"
#include "macro/macro_fixture.h"

namespace {

// Runs macros from sections written to C:\TOVA.CFG and judges them by what they leave behind:
// variable texts, logged lines, box texts, tag marks and the running flag. Two tables drive the
// parameterised tests, Case for runs that must return 0 and FailCase for runs that must return -1;
// the single tests cover what needs more set-up. mcr() has to come before the call because it
// writes the section and sets its position. A key that a box will wait for has to be queued before
// the run, as the test gets no turn while the box waits.
struct Case {
  const char* what;
  std::vector<std::string> section;
  const char* call;
  // Variables left out of this list are not checked, so a case that must prove a statement was
  // skipped lists its variable with an empty text.
  std::vector<std::pair<const char*, const char*>> expected;  // variable, text
};

class Interpreter : public MacroTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Interpreter, LeavesTheVariablesAsTheStatementsSay) {
  const Case& c = GetParam();
  // Set before the call because %TV_DIR% is looked up during it, in the words of the call as well
  // as in statements. The EXPECT checks do not leave the test on a failure, so the unsetenv at the
  // end is still reached.
  setenv("TV_DIR", "C:\\T", 1);
  mcr(c.section);
  EXPECT_EQ(macro::call_macro(c.call, -1), 0) << c.what;
  for (const auto& [name, text] : c.expected) EXPECT_EQ(var(name), text) << c.what << " " << name;
  EXPECT_FALSE(running()) << c.what;
  EXPECT_TRUE(g_boxes.empty()) << c.what;
  unsetenv("TV_DIR");
}

// In the case with the label above the jump, the run goes to :SKIP, sets $A, finds :END by
// starting over from the top, sets $B and leaves through :OUT. In the label case an empty $A
// proves that :OUT was passed over for :Out. Blanks and commas both separate words: "A B,C" gives
// $2 as "B,C" and $3 as "C".
INSTANTIATE_TEST_SUITE_P(
    Macros, Interpreter,
    ::testing::Values(
        Case{"the call is upper-cased", {"(HELLO", "$A=ran", ")"}, "(hello", {{"$A", "ran"}}},
        Case{"a header written small, blanks after a header, comments, a later section",
             {"; a comment", "(other", "$A=wrong", ")", "[KEY]", "  (hi  ; greeting", "\t$A=ok",
              ")"},
             "(HI",
             {{"$A", "ok"}}},
        Case{"a plain word takes the rest of the call",
             {"(M", ")"},
             "(M A B,C",
             {{"$1", "A B,C"}, {"$2", "B,C"}, {"$3", "C"}, {"$4", ""}}},
        Case{"the tenth word has no name, the eleventh is $0, the twelfth $A",
             {"(M", ")"},
             "(M 1 2 3 4 5 6 7 8 9 10 11 12",
             {{"$9", "9 10 11 12"}, {"$0", "11 12"}, {"$A", "12"}}},
        Case{"a %NAME% word is its value and the rest of the word, and the words go on",
             {"(M", ")"},
             "(M %TV_DIR%\\SUB B %NOT_SET_ANYWHERE% C",
             {{"$1", "C:\\T\\SUB"}, {"$2", "B %NOT_SET_ANYWHERE% C"}, {"$3", ""}, {"$4", "C"}}},
        Case{
            "assignments: text, a variable, the environment, a cut at a tab",
            {"(M", "$A = two words", "$B=$A", "$C=%TV_DIR%\\W", "$D=x\tdropped", "$#=1", "$E", ")"},
            "(M",
            {{"$A", "two words"},
             {"$B", "two words"},
             {"$C", "C:\\T\\W"},
             {"$D", "x"},
             {"$E", ""}}},
        Case{"a condition that fails skips its block up to the }",
             {"(M", ".I $1=YES", "{", "$A=1", "$B=2", "}", "$C=3", ")"},
             "(M NO",
             {{"$A", ""}, {"$B", ""}, {"$C", "3"}}},
        Case{"a condition that holds runs its block",
             {"(M", ".I $1 = YES", "{", "$A=1", "}", "$C=3", ")"},
             "(M YES",
             {{"$A", "1"}, {"$C", "3"}}},
        Case{"the other operators and an operand from the environment",
             {"(M",
              ".I $1<B",
              "$A=less",
              "}",
              ".I $1>B",
              "$B=more",
              "}",
              ".I $1!B",
              "$C=differs",
              "}",
              ".I %TV_DIR%=C:\\T",
              "$D=env",
              "}",
              ".I $1",
              "$E=no operator",
              "}",
              ".I $1=a",
              "$F=case matters",
              "}",
              "$G=after",
              ")"},
             "(M A",
             {{"$A", "less"},
              {"$B", ""},
              {"$C", "differs"},
              {"$D", "env"},
              {"$E", "no operator"},
              {"$F", ""},
              {"$G", "after"}}},
        Case{"a label above the jump is found by searching again from the top",
             {"(M", ".J N SKIP", ":END", "$B=end", ".J N OUT", ":SKIP", "$A=1", ".J N END", ":OUT",
              ")"},
             "(M",
             {{"$A", "1"}, {"$B", "end"}}},
        Case{"labels match exactly, case included; a jump that is not taken goes on",
             {"(M", ".J n Out", ":OUT", "$A=wrong", ":Out", ".J S OUT", "$B=on", ".J C OUT",
              "$C=on", ")"},
             "(M",
             {{"$A", ""}, {"$B", "on"}, {"$C", "on"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

struct FailCase {
  const char* what;
  std::vector<std::string> section;
  const char* call;
  const char* box;  // UTF-8, or "" for a run that ends without one
  bool loaded;      // a macro that never loaded consumed no tag
};

class FailedRun : public MacroTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedRun, EndsTheRunAndClearsEveryTag) {
  const FailCase& c = GetParam();
  mcr(c.section);
  // Two tags make both outcomes visible: 0 left if the macro loaded, 2 if it did not.
  tag({0, 2});
  // A box waits for a key, so ESC is queued where one is expected.
  if (*c.box) esc();
  EXPECT_EQ(macro::call_macro(c.call, -1), -1) << c.what;
  EXPECT_EQ(var("$A"), "") << c.what << ": a statement after the failure ran";
  EXPECT_FALSE(running()) << c.what;
  if (*c.box)
    EXPECT_TRUE(box_said(c.box)) << c.what;
  else
    EXPECT_TRUE(g_boxes.empty()) << c.what;
  // The marks on the items and the separate counter are both checked, since they must agree after
  // the run.
  EXPECT_EQ(tagged(), c.loaded ? 0 : 2) << c.what;
  EXPECT_EQ(shared_state().tag_count, c.loaded ? 0 : 2) << c.what;
}

// In each section $A=1 would show a run that went on or a wrong macro that was started. The
// missing inner macro still counts as loaded, because its caller had loaded by then.
INSTANTIATE_TEST_SUITE_P(
    Macros, FailedRun,
    ::testing::Values(
        FailCase{
            "no such macro", {"(M", "$A=1", ")"}, "(N", "該当するマクロが見つかりません", false},
        FailCase{"the inner macro is missing",
                 {"(M", "(NOPE", "$A=1", ")"},
                 "(M",
                 "該当するマクロが見つかりません",
                 true},
        FailCase{"a name of 14 characters",
                 {"(ABCDEFGHIJKLM", "$A=1", ")"},
                 "(ABCDEFGHIJKLM",
                 "マクロ名が長過ぎます",
                 false},
        FailCase{"a jump to a label that is not there",
                 {"(M", ".J N NONE", "$A=1", ")"},
                 "(M",
                 "",
                 true},
        FailCase{"a jump without a label", {"(M", ".J N", "$A=1", ")"}, "(M", "", true},
        FailCase{"an unknown jump condition", {"(M", ":X", ".J Q X", "$A=1", ")"}, "(M", "", true},
        FailCase{"a condition without a left operand", {"(M", ".I", "$A=1", ")"}, "(M", "", true},
        FailCase{"a file statement whose file is an empty variable",
                 {"(M", ".D $1", "$A=1", ")"},
                 "(M",
                 "",
                 true}),
    [](const ::testing::TestParamInfo<FailCase>& info) {
      // The index serves as the name because googletest accepts only letters, digits and
      // underscores there, and the descriptions contain blanks.
      return "case" + std::to_string(info.index);
    });

// The bracket counts towards the length: "(" and twelve letters make 13. The stored name is the
// upper-cased one.
TEST_F(MacroTest, ANameOfThirteenCharactersIsCalled) {
  mcr({"(ABCDEFGHIJKL", "$A=1", ")"});
  EXPECT_EQ(macro::call_macro("(abcdefghijkl", -1), 0);
  EXPECT_EQ(var("$A"), "1");
  EXPECT_STREQ(shared_state().macro_name, "(ABCDEFGHIJKL");
}

// Lines of `bytes` bytes in all, NULs included.
std::vector<std::string> body_of(size_t bytes) {
  std::vector<std::string> lines{"(BIG"};
  while (bytes > 0) {
    // A label line is used as filler because it does nothing when run. The colon, n - 2 letters
    // and the NUL make n bytes, so 1006 gives ten lines of 100 and one of 6. The last piece must
    // be at least 2 bytes, or n - 2 would wrap round.
    size_t n = bytes > 100 ? 100 : bytes;
    lines.push_back(":" + std::string(n - 2, 'x'));
    bytes -= n;
  }
  lines.push_back("$A=loaded");
  lines.push_back(")");
  return lines;
}

TEST_F(MacroTest, ABodyOf1016BytesLoadsAndOneByteMoreIsTooLong) {
  for (size_t extra : {size_t{0}, size_t{1}}) {
    // The header and the closing bracket do not count towards the limit: 1006 bytes of filler and
    // the 10 of the assignment make 1016.
    std::vector<std::string> lines = body_of(1016 - 10 + extra);  // "$A=loaded" and its NUL
    mcr(lines);
    variable_table()->slots[11][0] = '\0';
    g_boxes.clear();
    if (extra) esc();
    // A known fill shows whether the load wrote to the buffer.
    std::memset(macro_text()->bytes, 'k', sizeof macro_text()->bytes);
    int result = macro::call_macro("(BIG", -1);
    if (extra == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(var("$A"), "loaded");
      // The end mark stands directly behind the 1016 bytes of the body. The cast is needed because
      // a signed char holding 0xFF would compare as -1.
      EXPECT_EQ(static_cast<uint8_t>(macro_text()->bytes[1016]), 0xFF);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(box_said("マクロが長過ぎます"));
      // The refused macro must leave the buffer's first byte as it was.
      EXPECT_EQ(macro_text()->bytes[0], 'k') << "MacroText changed";
    }
  }
}

// A macro and three levels of calls below it; a call from the third level
// is ignored.
TEST_F(MacroTest, ThreeNestedLevelsReturnInOrderAndAFourthIsIgnored) {
  // Each macro writes a line before and after its call, so the log shows the order of the returns.
  // D is the third level below A; its call of E leaves no line, and D2 follows D1 directly.
  mcr({"(A", ".> C:\\LOG.TXT,A1,Y", "(B", ".> C:\\LOG.TXT,A2,Y", ")",  //
       "(B", ".> C:\\LOG.TXT,B1,Y", "(C", ".> C:\\LOG.TXT,B2,Y", ")",  //
       "(C", ".> C:\\LOG.TXT,C1,Y", "(D", ".> C:\\LOG.TXT,C2,Y", ")",  //
       "(D", ".> C:\\LOG.TXT,D1,Y", "(E", ".> C:\\LOG.TXT,D2,Y", ")",  //
       "(E", ".> C:\\LOG.TXT,E,Y",  ")"});
  EXPECT_EQ(macro::call_macro("(a", -1), 0);
  EXPECT_EQ(tree_.read("c/LOG.TXT"), "A1\r\nB1\r\nC1\r\nD1\r\nD2\r\nC2\r\nB2\r\nA2\r\n");
  // A depth other than 0 would mean that a return was not taken off the stack.
  EXPECT_EQ(macro_call_stack()->depth, 0);
  EXPECT_FALSE(running());
}

TEST_F(MacroTest, ANestedCallGetsItsArgumentsAndTheCallerKeepsTheNewTexts) {
  // OUTER starts with $1 as "X Y" and $2 as "Y". A variable in a call is one word, without the
  // rest of the call, so INNER gets "Y" and "X Y". The second word must still be OUTER's $1,
  // although INNER's $1 is "Y".
  mcr({"(OUTER", "(INNER $2 $1", "$C=$1", ")", "(INNER", "$A=$1", "$B=$2", ")"});
  EXPECT_EQ(macro::call_macro("(OUTER x y", -1), 0);
  EXPECT_EQ(var("$A"), "Y");
  EXPECT_EQ(var("$B"), "X Y");
  EXPECT_EQ(var("$C"), "Y");  // not restored on the return
}

TEST_F(MacroTest, AFailedRunInANestedMacroLeavesNoDepthForTheNextRun) {
  // The jump fails one level down, with the return to (A still pending; the call of (C must start
  // without it.
  mcr({"(A", "(B", ")", "(B", ".J N NONE", ")", "(C", "$A=1", ")"});
  EXPECT_EQ(macro::call_macro("(A", -1), -1);
  EXPECT_EQ(macro::call_macro("(C", -1), 0);
  EXPECT_EQ(var("$A"), "1");
  EXPECT_FALSE(running());
}

TEST_F(MacroTest, ACallFromACommandStringIsATagRunOverEveryTaggedItem) {
  // The jump is not taken for the first tagged item but is for the next, so "first" is logged once
  // and each item's path once.
  mcr({"(M", ".J T AGAIN", "rec first", ":AGAIN", "rec $1", ")"});
  tag({0, 2});
  // M1 is the item given here, yet it is not visited, because the tagged items take its place.
  run_command_string("(M $@", 1);
  EXPECT_EQ(log(), (std::vector<std::string>{"first", host("MAIL/M0.TXT"), host("MAIL/M2.TXT")}));
  EXPECT_EQ(tagged(), 0);
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_FALSE(shared_state().run_flags2 & RUN2_TAG_RUN);
}

TEST_F(MacroTest, WithoutTagsTheItemRunsOnceAndStaysUntagged) {
  mcr({"(M", "rec $1", ")"});
  run_command_string("(M $@", 1);
  EXPECT_EQ(log(), (std::vector<std::string>{host("MAIL/M1.TXT")}));
  EXPECT_EQ(tagged(), 0);
}

TEST_F(MacroTest, TwoDollarsGiveTheShellItsOwnDollarWhileANameStaysOneWord) {
  setenv("TOVA_SEEN", "shell variable", 1);
  ItemRec& it = item(1);
  // The item is renamed in the list, and the next line makes the file of that name on disk.
  std::strcpy(it.payload.dir.name, "$HOME");
  tree_.file("c/arc/MAIL/$HOME", "");
  // The shell must expand $TOVA_SEEN but not the $HOME that comes in through $1. In the second
  // line awk has to receive $2 and prints "b" from "a b", which xargs hands to rec.
  mcr({"(M", "!rec \"$$TOVA_SEEN\" $1", "!echo a b | awk '{print $$2}' | xargs rec", ")"});
  run_command_string("(M $@", 1);
  unsetenv("TOVA_SEEN");
  EXPECT_EQ(log(), (std::vector<std::string>{"shell variable " + host("MAIL/$HOME"), "b"}));
}

TEST_F(MacroTest, ANameFromAnArchiveReachesTheCommandAsOneWord) {
  ItemRec& it = item(1);
  std::strcpy(it.payload.dir.name, "$(touch x)");
  tree_.file("c/arc/MAIL/$(touch x)", "");
  mcr({"(M", "rec $1", ")"});
  run_command_string("(M $@", 1);
  EXPECT_EQ(log().size(), 1u);
  // Had the shell evaluated the name, touch would have left a file x in its working directory.
  EXPECT_FALSE(tree_.exists("c/arc/x"));
  EXPECT_FALSE(tree_.exists("c/arc/MAIL/x"));
}

TEST_F(MacroTest, AResumedRunGoesOnAfterTheCommandAndAFailureThereClearsTheTags) {
  mcr({"(M", "$A=before", "rec one", "$B=after", ".Q stop?", "$C=never", ")"});
  // As the restart finds it: the command line has run, the position is after it.
  ASSERT_EQ(macro::load_macro("(M", -1), 0);
  // Loading alone does not mark a run as active; the flag, the name and the position are set by
  // hand.
  shared_state().run_flags |= RUN_MACRO_RUNNING;
  std::strcpy(shared_state().macro_name, "(M");
  // The position is a byte offset into the loaded body: 9 + 1 for the assignment and 7 + 1 for the
  // command.
  shared_state().macro_pos = 18;  // "$A=before" and "rec one" with their NULs
  tag({1});
  // Answers the .Q statement with no, which ends the run with -1 before $C is set.
  keyboard::headless::push_char('N');
  EXPECT_EQ(macro::resume_macro(), -1);
  // An empty $A, like the empty log below, proves that statements before the position were not run
  // again.
  EXPECT_EQ(var("$A"), "");
  EXPECT_EQ(var("$B"), "after");
  EXPECT_EQ(var("$C"), "");
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(tagged(), 0);
  EXPECT_FALSE(running());
}

}  // namespace
