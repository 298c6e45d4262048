// The program's own questions: caption "系统信息", Yes and No, Yes the default, no icon.
//
// Tests answer them through set_question_handler instead of a real message box; the handler may be called
// from any thread (the update check asks from its worker).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tessary::ui {

inline constexpr wchar_t kQuestionCaption[] = L"系统信息";

enum class Answer { Yes, No };

using QuestionHandler = std::function<Answer(HWND owner, const std::wstring& text)>;

Answer ask_question(HWND owner, const std::wstring& text);

// Replaces the message box (an empty handler restores it). Returns the previous handler.
QuestionHandler set_question_handler(QuestionHandler handler);

}  // namespace tessary::ui
