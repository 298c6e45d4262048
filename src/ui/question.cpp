/*
 * Asks yes-or-no questions through the installed handler, or with a message box when there is
 * none.
 */
#include "ui/question.h"

#include <mutex>

namespace tessary::ui {
namespace {

std::mutex g_mutex;
QuestionHandler g_handler;

}  // namespace

Answer ask_question(HWND owner, const std::wstring& text) {
  QuestionHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the handler runs outside the lock and may itself call set_question_handler
    // without deadlock.
    handler = g_handler;
  }
  if (handler) return handler(owner, text);
  const int result = MessageBoxW(owner, text.c_str(), kQuestionCaption, MB_YESNO | MB_DEFBUTTON1);
  return result == IDYES ? Answer::Yes : Answer::No;
}

QuestionHandler set_question_handler(QuestionHandler handler) {
  std::lock_guard lock(g_mutex);
  std::swap(g_handler, handler);
  return handler;
}

}  // namespace tessary::ui
