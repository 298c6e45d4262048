// The main window of Tessary: its components, the Open command, the Process command and its steps, and the
// two web links. Every command runs on the window's thread; an error ends the command and shows the error box.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "app/run_state.h"
#include "app/run_window.h"
#include "pipeline/layout.h"
#include "pipeline/photo_wall.h"
#include "pipeline/region.h"
#include "pipeline/wall_geometry.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dpi_layout.h"
#include "ui/menu.h"
#include "ui/open_dialog.h"
#include "ui/picture_box.h"
#include "ui/window.h"
#include "win/gdi.h"
#include "win/user.h"

namespace tessary {

class TForm1 : public ui::Window {
 public:
  struct Options {
    std::wstring program_folder;     // ends in a backslash; the running program's folder by default
    bool check_for_updates = true;   // the update check when the window is first shown
    // Opens a folder in the file manager; the shell's by default.
    std::function<void(HWND owner, const std::wstring& folder)> open_folder;
    // Opens a document (the read-me) in its program; the shell's by default.
    std::function<void(HWND owner, const std::wstring& file)> open_document;
    // The workers of a run of many pictures; 0: as many as the machine takes.
    int run_workers = 0;
    // For tests: runs in a run's worker before each picture (its index from 1), to hold the run back.
    std::function<void(size_t index)> run_before_picture;
  };

  TForm1();
  explicit TForm1(Options options);
  ~TForm1() override;

  void Show();
  const std::wstring& program_folder() const { return program_folder_; }

  // Components, with their designed names.
  std::unique_ptr<ui::PictureBox> Image1, Image2, Image3, Image4, Image5, Image6, Image7, Image8, Image9, Image10,
      Image11, Image12, Image13, Image14, Image15, Image16;
  std::unique_ptr<ui::Bevel> Bevel1, Bevel2, Bevel3, Bevel4;
  std::unique_ptr<ui::Label> Label1, Label2, Label3;
  std::unique_ptr<ui::Button> Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8;
  std::unique_ptr<ui::StaticText> StaticText1;
  std::unique_ptr<ui::CheckBox> CheckBox1;
  // The menu bar, above the client area: 文件, 选项, 查看, 帮助. Its options start unticked (保持比例: a 2:3 frame
  // over the source picture that Process uses instead of squashing the whole picture; 保存为标准 JPEG: the nine
  // files as real JPEG files) but 智能取景 (the frame placed on the subject), the definition at 标准 and the layout
  // at 照片墙.
  std::unique_ptr<ui::MenuBar> MainMenu1;
  ui::OpenPictureDialog OpenPictureDialog1;
  std::unique_ptr<TForm2> Form2;  // the preview window, hidden until asked for

  // Event handlers.
  void FormShow();
  void Button2Click();  // Open
  void Button3Click();  // Process
  void Button1Click();  // split step
  void Button4Click();  // tile step
  void Button5Click();  // save step
  void Button7Click();  // more collages
  void Button8Click();  // material library
  void Button6Click();  // preview of the saved set
  void Label1Click();   // the status line: opens the folder of the last saved set
  void FormDropFiles(HDROP drop);
  void KeepProportionsClick();  // the frame on or off
  void LayoutChange();          // another layout: the frame of its shape, the options that apply to it
  void ReadMeClick();           // 使用说明: the read-me beside the program
  // Ctrl+V and the system menu's "粘贴图像": a copied file opens as a dropped one does; a copied bitmap becomes
  // the source picture, its set named 剪贴板-YYYYMMDD-HHMMSS.bmp (local time, never an existing set's name).
  void PasteFromClipboard();

  // The menu's items. Paste and About are in the system menu too, under the same ids; the accelerator table sends
  // Ctrl+O, Ctrl+V, Ctrl+P and F1 as their items' commands.
  static constexpr UINT kPasteCommand = 0x0110;
  static constexpr UINT kAboutCommand = 0x0120;
  static constexpr UINT kOpenCommand = 0x0130;
  static constexpr UINT kOpenFolderCommand = 0x0140;
  static constexpr UINT kExitCommand = 0x0150;
  static constexpr UINT kKeepProportionsCommand = 0x0200;
  static constexpr UINT kSmartFrameCommand = 0x0205;
  static constexpr UINT kStandardJpegCommand = 0x0210;
  static constexpr UINT kScaleCommand = 0x0220;  // + 1, 2, 3: 标准, 高清, 超清
  static constexpr UINT kWallCommand = 0x0230;
  static constexpr UINT kNineCommand = 0x0231;
  static constexpr UINT kPreviewCommand = 0x0300;
  static constexpr UINT kReadMeCommand = 0x0400;
  static constexpr int kScaleGroup = 1, kLayoutGroup = 2;
  // The read-me beside the program that 使用说明 opens.
  static constexpr wchar_t kReadMeName[] = L"使用说明.txt";

  // The options as the menu holds them.
  bool keep_proportions() const;
  // 智能取景 (on by default): a frame starts on the picture's subject (pipeline/subject_frame.h), its faces
  // drawn thin in the source box, instead of centred.
  bool smart_frame() const;
  bool standard_jpeg() const;
  // The About box: version, web site, the linked libraries' licences.
  void ShowAbout();
  const ui::ToolTips& tooltips() const { return *tooltips_; }
  HACCEL accelerators() const { return MainMenu1->accelerators(); }

  // What confirming a file name in the open dialog does: load it into the source box and remember the path.
  void OpenPicture(const std::wstring& path);
  // What dropped files and folders, the files chosen together in the open dialog, the files copied together, or
  // the paths Explorer gives at start, stand for: each folder its pictures (decode::pictures_in_folder: by their
  // kinds' names, in name order), each file itself. One picture opens as OpenPicture opens it; several start a
  // run of many sets (StartRun). A folder without a picture is an error when nothing else was dropped.
  void OpenDropped(const std::vector<std::wstring>& paths);
  // A run of many sets: the pictures the paths stand for, each made by tessary-batch's run engine with the
  // window's options (run_options of window_options()) into its folder beside the program, in a window of its
  // own (RunWindow) while this window goes on answering and shows the last set made. One run at a time: while
  // one goes, another is an error that says so.
  void StartRun(const std::vector<std::wstring>& paths);
  // The window's options that decide a set, as the menu and the badge box hold them now.
  WindowOptions window_options() const;
  // The run window of the last run; nullptr before the first.
  RunWindow* run_window() const { return run_.get(); }
  // A set the run made, shown as a Process run shows its set: the tall box, the top box and the tiles, the
  // status line naming its folder (the link 打开保存的文件夹 follows), 预览 of it.
  void ShowMadeSet(const MadeSet& set);
  // A key on its way to the window (the application's key preview): the arrows, + and - and Home go to the frame
  // while there is one.
  bool pre_translate(const MSG& msg);

  // The first half of Process: false only when the user declines the size question. With the frame, the
  // framed region of the original picture is used and nothing is asked.
  bool PrepareTallPicture();

  // The folder the last save wrote to; empty before the first save.
  const std::wstring& saved_folder() const { return saved_folder_; }

  // The layout the definition and layout lists choose, and the one the last Process run made (the designed wall
  // before the first); the steps, the save and the preview work from the latter.
  pipeline::Layout chosen_layout() const;
  // How the picture fits the chosen layout: within a frame while "保持比例" is checked, else squashed.
  pipeline::Fit chosen_fit() const;
  const pipeline::Layout& processed_layout() const { return processed_; }
  // The boxes a layout's road runs on: the tall box holds the composed picture; the wall's sheets are the top box
  // and the strip box, its pieces the top box and the eight tile boxes; the nine-grid's square is the top box,
  // tiles 1 to 8 are the tile boxes and tile 9 the strip box (hidden: the top box shows it in the square).
  pipeline::Road road(const pipeline::Layout& layout);
  // The pieces of the last Process run, in its layout's order.
  std::vector<const tessary::Image*> piece_pictures();

  // The eight tile boxes, tile 1 first.
  ui::PictureBox& tile_box(int k);

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void create_components();
  void create_menu();
  // The options that do nothing in the chosen layout greyed (the badges and JPEG files in the nine-grid,
  // whose frame is always square), the others enabled.
  void enable_options();
  void set_tab_order();
  void layout_footer(int client_width, int client_height);
  // Lays the window out for a DPI: controls at their designed places scaled, fonts at their designed size.
  void apply_dpi(UINT dpi);
  // The frame over the picture as opened: the largest centred one while "保持比例" is checked and that picture
  // is a raster picture, none otherwise.
  void reset_frame();
  // The boxes set out for a layout's set: the tall and top boxes keeping their proportions where the set's
  // pictures have another shape, the nine-grid's seams and gaps, the wall's tile boxes shown or hidden.
  void set_out_boxes(const pipeline::Layout& layout);
  // The frame of the layout's shape for the picture as opened: on its subject with 智能取景 (found once a picture,
  // in the decoder process), else the largest centred one.
  tessary::Rect starting_frame(const pipeline::Layout& layout);
  // The name a pasted bitmap's set goes under for the time now.
  std::wstring pasted_picture_name() const;

  Options options_;
  std::wstring program_folder_;
  // The source picture as opened or pasted (at start, the placeholder): the frame works on it, also after a
  // Process without the frame has put the squashed copy into the source box.
  ui::Picture opened_;
  // Where opened_'s subject is, once looked for (subject_searched_); cleared whenever another picture opens.
  std::optional<decode::NormalisedPicture> subject_;
  bool subject_searched_ = false;
  // The path (or pasted name) of the picture the source box shows, which names its set: the last picture opened
  // or pasted, not a file that failed to open after it; empty while the box shows the built-in picture.
  std::wstring shown_path_;
  win::GdiObject font_, bold_font_;
  win::GdiObject banner_brush_;
  ui::DpiLayout layout_;
  UINT dpi_ = 96;
  pipeline::Layout processed_ = pipeline::kDesignedWall;
  bool shown_ = false;
  std::wstring saved_folder_;
  std::unique_ptr<ui::ToolTips> tooltips_;
  // Last: a run still going is stopped, and its sets in progress saved, before anything else of the window goes.
  std::unique_ptr<RunWindow> run_;
};

}  // namespace tessary
