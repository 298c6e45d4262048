// The update check as the application runs it: fetched from a loopback server, decided, asked, opened.
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "base/error.h"
#include "support/browser_end_to_end.h"
#include "support/loopback_server.h"
#include "ui/question.h"

namespace tessary {
namespace {

namespace testing = web::testing;
using testing::BrowserEndToEnd;
using testing::LoopbackServer;
using testing::ok_answer;
using testing::ScriptedAnswer;
using web::UpdateSource;

// --- The check against a loopback server --------------------------------------------------------------

// What one run of the check did: the questions asked and the addresses handed to the browser.
struct CheckRecord {
  // Texts in the order asked, filled through QuestionRecorder, so this stays empty for a check
  // that ended silently.
  std::vector<std::wstring> questions;
  // Filled by the opener in run_check. The tests that launch a worker pass an opener of their own
  // and leave this empty.
  std::vector<std::wstring> opened;
};

// Answers the program's questions with `answer` and records them, for as long as it lives.
class QuestionRecorder {
 public:
  // The handler set here refers to the record and to this object, so both must outlive any check
  // that can still ask. The handler it replaces is kept for the destructor to put back, which lets
  // recorders follow one another, one per run.
  QuestionRecorder(ui::Answer answer, CheckRecord& record) {
    previous_ = ui::set_question_handler([answer, &record, this](HWND, const std::wstring& text) {
      // A check started by launch_update_check asks from its worker thread, so additions are
      // locked. The tests read the record without this lock and therefore wait for the run to end
      // first.
      std::lock_guard lock(mutex_);
      record.questions.push_back(text);
      return answer;
    });
  }
  // Without this the handler would stay set and refer to a recorder and a record that are gone.
  ~QuestionRecorder() { ui::set_question_handler(previous_); }

 private:
  std::mutex mutex_;
  ui::QuestionHandler previous_;
};

// Runs one whole check and returns what it did. The reply defaults to Yes, so a check that asks
// goes on to the opening step unless a test says No. A given source replaces the server's own,
// which points the check somewhere else while run_bounded still gets a server.
CheckRecord run_check(LoopbackServer& server, ui::Answer answer = ui::Answer::Yes,
                      std::optional<UpdateSource> source = std::nullopt) {
  CheckRecord record;
  // Declared after the record, so it is destroyed first and the handler is gone before the record
  // it writes to.
  const QuestionRecorder questions(answer, record);
  // Recording the address instead of opening it keeps a browser from starting and shows the exact
  // text handed over.
  const BrowserOpener opener = [&record](HWND, const std::wstring& address) { record.opened.push_back(address); };
  testing::run_bounded(server, [&] { run_update_check(source.value_or(server.source()), opener); });
  return record;
}

// Compares the complete request text, so header order, spelling and a Host line without a port all
// count. Expecting a vector of one string also fails the test if the check sends a second request.
TEST(UpdateCheck, SendsExactlyTheVersionFileRequest) {
  LoopbackServer server(ScriptedAnswer(ok_answer("1.0")));
  run_check(server);
  const std::string expected =
      "GET /softver.txt HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Accept: text/html, */*\r\n"
      "Accept-Encoding: identity\r\n"
      "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
      "\r\n";
  EXPECT_EQ(server.requests(), std::vector<std::string>{expected});
}

TEST(UpdateCheck, VersionFiles) {
  const std::string download = "http://www.tessary.example/download";
  const std::wstring wide_download = L"http://www.tessary.example/download";
  struct Case {
    const char* name;
    std::string answer;
    ui::Answer reply;
    bool asked;
    std::vector<std::wstring> opened;
  };
  const Case cases[] = {
      {"current version", ok_answer("1.0"), ui::Answer::Yes, false, {}},
      {"current version, any line 2", ok_answer("1.0\r\n" + download + "\r\n"), ui::Answer::Yes, false, {}},
      {"current version, LF only", ok_answer("1.0\n" + download), ui::Answer::Yes, false, {}},
      {"current version, then NUL", ok_answer(std::string("1.0\0\r\n", 5) + download), ui::Answer::Yes, false, {}},
      {"trailing blank", ok_answer("1.0 \r\n" + download + "\r\n"), ui::Answer::Yes, true, {wide_download}},
      {"letter in front", ok_answer("x1.0\r\n" + download + "\r\n"), ui::Answer::Yes, true, {wide_download}},
      {"newer version", ok_answer("1.1\r\n" + download + "\r\n"), ui::Answer::Yes, true, {wide_download}},
      {"newer version, answer No", ok_answer("1.1\r\n" + download + "\r\n"), ui::Answer::No, true, {}},
      {"UTF-8 byte-order mark", ok_answer("\xEF\xBB\xBF" "1.0\r\n" + download, "text/plain; charset=utf-8"),
       ui::Answer::Yes, true, {wide_download}},
      {"empty file", ok_answer(""), ui::Answer::Yes, false, {}},
      {"blanks and line ends only", ok_answer(" \r\n\t\r\n\n\r  "), ui::Answer::Yes, false, {}},
      {"line 1 without line 2", ok_answer("1.1"), ui::Answer::Yes, true, {}},
      {"line 1 and a line end only", ok_answer("1.1\r\n"), ui::Answer::Yes, true, {}},
      {"CR line ends", ok_answer("1.1\r" + download + "\r"), ui::Answer::Yes, true, {wide_download}},
      {"LF line ends", ok_answer("1.1\n" + download + "\n"), ui::Answer::Yes, true, {wide_download}},
      {"LF CR leaves line 2 empty", ok_answer("1.1\n\r" + download), ui::Answer::Yes, true, {}},
      {"line 3 and later ignored", ok_answer("1.1\r\n" + download + "\r\nhttp://other.example/\r\nmore"),
       ui::Answer::Yes, true, {wide_download}},
      {"empty line 1", ok_answer("\r\n1.0\r\n" + download), ui::Answer::Yes, true, {}},
      {"line 2 not http", ok_answer("1.1\r\nfile:///C:/evil.exe"), ui::Answer::Yes, true, {}},
      {"line 2 with a blank", ok_answer("1.1\r\nhttp://a.example/x -new"), ui::Answer::Yes, true, {}},
      {"line 2 with a quote", ok_answer("1.1\r\nhttp://a.example/x\"y"), ui::Answer::Yes, true, {}},
      {"line 2 cut by NUL", ok_answer(std::string("1.1\r\n\0", 6) + download), ui::Answer::Yes, true, {}},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n1.1\r\r\n1f;x=y\r\n\n" + download.substr(0, 30) +
                      "\r\n5\r\n" + download.substr(30) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
       ui::Answer::Yes, true, {wide_download}},
      {"read to the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n1.1\r\n" + download,
       ui::Answer::Yes, true, {wide_download}},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", ui::Answer::Yes, false, {}},
      {"Chinese version in GBK", ok_answer("\xD0\xC2" "1.1\r\n" + download, "text/plain; charset=GBK"),
       ui::Answer::Yes, true, {wide_download}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so nothing left over from one answer can reach the next.
    LoopbackServer server(ScriptedAnswer(c.answer));
    const CheckRecord record = run_check(server, c.reply);
    // Comparing whole vectors checks the wording and also that the question comes exactly once or
    // not at all.
    EXPECT_EQ(record.questions,
              c.asked ? std::vector<std::wstring>{L"发现新版本，是否立即下载？"} : std::vector<std::wstring>{});
    EXPECT_EQ(record.opened, c.opened);
  }
}

// The reply is Yes and the body would ask and open if it were accepted, so an answer wrongly taken
// as good shows up as a question or an opened address.
TEST(UpdateCheck, FailingAndHostileAnswersAreSilent) {
  const std::string body = "1.1\r\nhttp://www.tessary.example/download\r\n";
  const std::string head = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    ScriptedAnswer answer;
  };
  // Several rows sit just beside a valid value: 2OO and 4O contain the letter O, 1048577 is 1 MiB
  // plus one byte, and the overflowing chunk size is 2^64 + 0x28, which would come out as 0x28 if
  // it wrapped at 64 bits.
  const Case cases[] = {
      {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 40\r\n\r\n" + body}},
      {"redirect", {"HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1/other\r\nContent-Length: 40\r\n\r\n" + body}},
      {"server error", {"HTTP/1.1 500 Oops\r\nContent-Length: 40\r\n\r\n" + body}},
      {"continue only", {"HTTP/1.1 100 Continue\r\n\r\n"}},
      {"no status line", {body}},
      {"status not a number", {"HTTP/1.1 2OO OK\r\nContent-Length: 40\r\n\r\n" + body}},
      {"status glued to version", {"HTTP/1.1200 OK\r\nContent-Length: 40\r\n\r\n" + body}},
      {"HTTP/2 status line", {"HTTP/2 200 OK\r\nContent-Length: 40\r\n\r\n" + body}},
      {"header without colon", {head + "Content-Length 40\r\n\r\n" + body}},
      {"folded header", {head + "Content-Length: 40\r\n continued\r\n\r\n" + body}},
      {"negative length", {head + "Content-Length: -40\r\n\r\n" + body}},
      {"length not a number", {head + "Content-Length: 4O\r\n\r\n" + body}},
      {"empty length", {head + "Content-Length:\r\n\r\n" + body}},
      {"conflicting lengths", {head + "Content-Length: 40\r\nContent-Length: 41\r\n\r\n" + body}},
      {"conflicting length list", {head + "Content-Length: 40, 12\r\n\r\n" + body}},
      {"huge length", {head + "Content-Length: 99999999999999999999999999\r\n\r\n" + body}},
      {"length past the body cap", {head + "Content-Length: 1048577\r\n\r\n" + body}},
      {"body cut short", {head + "Content-Length: 80\r\n\r\n" + body}},
      {"length and chunks", {head + "Content-Length: 40\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + body + "\r\n0\r\n\r\n"}},
      {"compressed transfer", {head + "Transfer-Encoding: gzip, chunked\r\n\r\n28\r\n" + body + "\r\n0\r\n\r\n"}},
      {"compressed content", {head + "Content-Encoding: gzip\r\nContent-Length: 40\r\n\r\n" + body}},
      {"chunk size not hex", {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n"}},
      {"negative chunk size", {head + "Transfer-Encoding: chunked\r\n\r\n-28\r\n" + body + "\r\n0\r\n\r\n"}},
      {"empty chunk size", {head + "Transfer-Encoding: chunked\r\n\r\n\r\n" + body + "\r\n0\r\n\r\n"}},
      {"chunk size overflow", {head + "Transfer-Encoding: chunked\r\n\r\n10000000000000028\r\n" + body + "\r\n0\r\n\r\n"}},
      {"chunk longer than its size", {head + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + body + "\r\n0\r\n\r\n"}},
      {"truncated chunk", {head + "Transfer-Encoding: chunked\r\n\r\n50\r\n" + body}},
      {"no last chunk", {head + "Transfer-Encoding: chunked\r\n\r\n28\r\n" + body + "\r\n"}},
      {"answer ends in the headers", {head + "Content-Type: text/plain\r\n"}},
      {"empty answer", {""}},
      {"oversized headers", {head + "X-Pad: " + std::string(70 * 1024, 'a') + "\r\nContent-Length: 40\r\n\r\n" + body}},
      {"endless headers", {head, "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"}},
      {"endless status line", {"HTTP/1.1 200 ", std::string(4096, 'a')}},
      {"endless body", {"HTTP/1.0 200 OK\r\n\r\n" + body, std::string(64 * 1024, ' ')}},
      {"endless chunks", {head + "Transfer-Encoding: chunked\r\n\r\n28\r\n" + body + "\r\n", "10\r\n0123456789abcdef\r\n"}},
      {"endless trailer", {head + "Transfer-Encoding: chunked\r\n\r\n28\r\n" + body + "\r\n0\r\n", "X: y\r\n"}},
      {"unknown charset", {ok_answer(body, "text/plain; charset=x-klingon")}},
      {"invalid UTF-8", {ok_answer("\xC3" + body, "text/plain; charset=utf-8")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answer);
    const CheckRecord record = run_check(server);
    EXPECT_EQ(record.questions.size(), 0u);
    EXPECT_EQ(record.opened.size(), 0u);
    EXPECT_EQ(server.requests().size(), 1u);  // it was the server's answer that failed, not the connection
  }
}

TEST(UpdateCheck, NoServerIsSilent) {
  // Here only because run_check needs a server; each run below is given a source of its own.
  LoopbackServer unused(ScriptedAnswer(""));
  const CheckRecord refused = run_check(unused, ui::Answer::Yes, UpdateSource{"127.0.0.1", testing::closed_port()});
  EXPECT_TRUE(refused.questions.empty());
  // The .invalid top-level domain is reserved, so this name does not resolve wherever the test
  // runs.
  const CheckRecord unknown = run_check(unused, ui::Answer::Yes, UpdateSource{"no-such-host.invalid", 80});
  EXPECT_TRUE(unknown.questions.empty());
  // Copied into a request as it stands, this host would add a header line of its own after the CR
  // LF.
  const CheckRecord bad_host = run_check(unused, ui::Answer::Yes, UpdateSource{"bad host\r\nX: y", 80});
  EXPECT_TRUE(bad_host.questions.empty());
}

TEST(UpdateCheck, WorkerDoesNotHoldUpTheCallerWhileTheServerIsSilent) {
  LoopbackServer server(ScriptedAnswer("", "", true));
  CheckRecord record;
  // Set before the launch, since the worker can ask from its own thread as soon as it runs.
  const QuestionRecorder questions(ui::Answer::Yes, record);

  const win::KernelHandle worker = launch_update_check(server.source(), [](HWND, const std::wstring&) {});
  ASSERT_NE(worker.get(), nullptr);
  // Back here while the check has at most just connected: it is now waiting on a server that never answers.
  ASSERT_TRUE(server.wait_for_connection(30000));
  // The timeout is the expected result: 200 ms later the worker is still running, so the launch
  // returned without waiting for it.
  EXPECT_EQ(WaitForSingleObject(worker.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));

  // Ends the wait from the server's side; the check must then finish without having asked.
  server.release_connections();
  EXPECT_EQ(WaitForSingleObject(worker.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(record.questions.empty());
}

TEST(UpdateCheck, WorkerAsksAndOpens) {
  LoopbackServer server(ScriptedAnswer(ok_answer("1.1\r\nhttp://www.tessary.example/download\r\n")));
  CheckRecord record;
  const QuestionRecorder questions(ui::Answer::Yes, record);
  std::vector<std::wstring> opened;  // written by the worker only, read after it has ended
  const win::KernelHandle worker =
      launch_update_check(server.source(), [&opened](HWND, const std::wstring& address) { opened.push_back(address); });
  ASSERT_NE(worker.get(), nullptr);
  // ASSERT rather than EXPECT, because reading the two vectors below while the worker still runs
  // would be a data race.
  ASSERT_EQ(WaitForSingleObject(worker.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(record.questions.size(), 1u);
  EXPECT_EQ(opened, std::vector<std::wstring>{L"http://www.tessary.example/download"});
}

// No opener is passed, so run_update_check uses its default one and the fixture checks what was
// started.
TEST_F(BrowserEndToEnd, YesToTheUpdateQuestionOpensLineTwo) {
  testing::LoopbackServer server(testing::ScriptedAnswer(testing::ok_answer("1.1\r\nhttp://www.tessary.example/download\r\n")));
  // Set by hand because the questions are not recorded here, and put back after the run so that
  // later tests don't inherit a handler that says Yes.
  const ui::QuestionHandler previous =
      ui::set_question_handler([](HWND, const std::wstring&) { return ui::Answer::Yes; });
  testing::run_bounded(server, [&] { run_update_check(server.source()); });
  ui::set_question_handler(previous);
  expect_started_with(L"http://www.tessary.example/download");
}

}  // namespace
}  // namespace tessary
