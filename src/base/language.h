// The language of the program's own messages. They are built in English wherever they arise; where they reach
// the user (the window's error box, the batch tool's lines) they are put into the user's language through the
// wording table in message_catalogue.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessary {

enum class Language { English, Chinese };

// Chinese when the user's interface language is Chinese (GetUserDefaultUILanguage), English otherwise. The
// environment variable TESSARY_LANGUAGE set to "en" or "zh" decides instead; tests pin the language with it,
// and programs they start inherit it.
Language message_language();

// One message of the wording table: its English wording as the program builds it, each {1}, {2}, ... standing
// for a part filled in (a path, a number, the system's reason), and the same message in Chinese with the same
// parts. A part that is itself a message of the table is put into the language too.
struct Wording {
  const wchar_t* english;
  const wchar_t* chinese;
};
std::span<const Wording> message_catalogue();

// The message in language: English leaves it as it is; Chinese gives the first wording of the table that the
// whole message matches, with its parts in their places, or the message unchanged when none matches. Several
// lines are put into the language one by one.
std::wstring localised(std::wstring_view message, Language language = message_language());

// True for a mark that closes a sentence: . ! ? and their full-width forms, and the ideographic full stop.
bool is_closing_mark(wchar_t c);

}  // namespace tessary
