// The language the program's own messages are shown in (base/message.h words them in either).
#pragma once

namespace tessary {

enum class Language { English, Chinese };

// Chinese when the user's interface language is Chinese (GetUserDefaultUILanguage), English otherwise. The
// environment variable TESSARY_LANGUAGE set to "en" or "zh" decides instead; tests pin the language with it,
// and programs they start inherit it.
Language message_language();

// True for a mark that closes a sentence: . ! ? and their full-width forms, and the ideographic full stop.
bool is_closing_mark(wchar_t c);

}  // namespace tessary
