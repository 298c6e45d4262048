// A main window of the program's own for one test, made in a temporary program folder with the update check
// off; errors that would show the error box are collected instead, and questions are answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "support/temp_folder.h"
#include "ui/application.h"
#include "ui/question.h"

namespace tessary::test {

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ui::Application>(GetModuleHandleW(nullptr));
    app_->set_error_sink([this](const std::wstring& text) { errors_.push_back(text); });
    app_->set_information_sink([this](const std::wstring& caption, const std::wstring& text) {
      informations_.push_back({caption, text});
    });
    ui::set_question_handler([this](HWND, const std::wstring& text) {
      questions_.push_back(text);
      return answer_;
    });
    make_form();
  }
  void TearDown() override {
    form_.reset();
    ui::set_question_handler(nullptr);
    app_.reset();
  }

  // A main window whose program folder is program_folder; folders it asks the shell to open are recorded.
  void make_form(const std::wstring& program_folder) {
    form_.reset();
    TForm1::Options options;
    options.program_folder = program_folder;
    options.check_for_updates = false;
    options.open_folder = [this](HWND, const std::wstring& folder) { opened_folders_.push_back(folder); };
    form_ = std::make_unique<TForm1>(std::move(options));
    form_->Show();
    pump();
  }
  void make_form() { make_form(folder_.folder()); }

  // Lets the window handle what is queued (painting, sizing).
  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Runs a command as a click does: an error ends it and lands in errors_.
  void run(const std::function<void()>& command) { app_->guard(command); }

  TempFolder folder_;
  std::unique_ptr<ui::Application> app_;
  std::unique_ptr<TForm1> form_;
  std::vector<std::wstring> errors_;
  struct Information {
    std::wstring caption, text;
  };
  std::vector<Information> informations_;  // information boxes: caption and text
  std::vector<std::wstring> questions_;
  std::vector<std::wstring> opened_folders_;
  ui::Answer answer_ = ui::Answer::Yes;
};

}  // namespace tessary::test
