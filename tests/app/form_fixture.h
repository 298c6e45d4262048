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
#include "win/gdi.h"
#include "win/user.h"

namespace tessary::test {

// What the screen shows of a window's client area, as pixels (0x00RRGGBB).
inline tessary::Image capture_client(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  tessary::Image shot(client.right, client.bottom);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const win::WindowDc screen(window);
  const win::MemoryDc memory(CreateCompatibleDC(screen.get()));
  const win::GdiObject bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const win::SelectedObject selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, client.right, client.bottom, screen.get(), 0, 0, SRCCOPY);
  GdiFlush();
  for (std::int32_t y = 0; y < shot.height(); ++y) {
    const auto* row = static_cast<const tessary::Pixel*>(bits) + static_cast<size_t>(y) * shot.width();
    for (std::int32_t x = 0; x < shot.width(); ++x) shot.at(x, y) = row[x] & 0x00FFFFFF;
  }
  return shot;
}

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

  // A main window whose program folder is program_folder; folders and documents it asks the shell to open are
  // recorded.
  void make_form(const std::wstring& program_folder) {
    form_.reset();
    TForm1::Options options;
    options.program_folder = program_folder;
    options.check_for_updates = false;
    options.open_folder = [this](HWND, const std::wstring& folder) { opened_folders_.push_back(folder); };
    options.open_document = [this](HWND, const std::wstring& file) { opened_documents_.push_back(file); };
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
  // Chooses an item of the menu bar as a click on it does: the window's WM_COMMAND with the item's id.
  void choose(UINT item) {
    SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(item, 0), 0);
    pump();
  }
  // The menu's options chosen as the user chooses them: the definition (1 to 3) and the layout.
  void choose_layout(int scale, bool nine) {
    choose(TForm1::kScaleCommand + static_cast<UINT>(scale));
    choose(nine ? TForm1::kNineCommand : TForm1::kWallCommand);
  }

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
  std::vector<std::wstring> opened_documents_;
  ui::Answer answer_ = ui::Answer::Yes;
};

}  // namespace tessary::test
