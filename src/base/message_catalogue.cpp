// The program's own messages in Chinese, one line each: the English wording exactly as the program builds it,
// with {1}, {2}, ... where a part is filled in (a path, a number, another message, the system's reason), then
// the Chinese with the same parts. A message added anywhere in the program gets its Chinese by a line here;
// without one it is shown in English. More particular wordings go before more general ones: the first that
// matches the whole message is used. No closing mark after a part that is the system's reason: the system's
// text brings its own.
#include "base/language.h"

#include <iterator>

namespace tessary {
namespace {

// A message is matched as a whole, so wordings that differ in their closing mark alone need a line
// each, such as "Its data is damaged" and "Its data is damaged." Phrases like "a JPEG picture"
// have their own lines because they are filled into other messages as parts. The batch tool's x1,
// x2 and x3 are spelled out in separate lines since the Chinese has a word for each, which a
// filled-in number could not give. Order counts too: "{1} (WIC error {2})." stands before "{1}
// ({2}).", which would also match its messages.
const Wording kCatalogue[] = {
    // Files
    {L"Cannot open file \"{1}\". {2}", L"无法打开文件“{1}”。{2}"},
    {L"Cannot create file \"{1}\". {2}", L"无法创建文件“{1}”。{2}"},
    {L"Cannot write file \"{1}\". {2}", L"无法写入文件“{1}”。{2}"},
    {L"Cannot replace file \"{1}\". {2}", L"无法替换文件“{1}”。{2}"},
    {L"Cannot create folder \"{1}\". {2}", L"无法创建文件夹“{1}”。{2}"},
    {L"Cannot read file \"{1}\". {2}", L"无法读取文件“{1}”。{2}"},
    {L"System error {1}", L"系统错误 {1}"},
    {L"The name \"{1}\" ends in a dot or a space, which Windows drops from file and folder names. Rename the file.",
     L"名称“{1}”以句点或空格结尾，Windows 会从文件和文件夹的名称中去掉它们。请给文件改名。"},
    {L"The name \"{1}\" is taken by the Windows device {2}; Windows cannot use it for a file or folder. Rename the file.",
     L"名称“{1}”是 Windows 设备 {2} 的名称，Windows 不能用它作为文件或文件夹的名称。请给文件改名。"},
    {L"Another save into the folder \"{1}\" is still under way", L"另一次保存仍在向文件夹“{1}”写入"},

    // Pictures
    {L"Unknown picture file extension (.{1})", L"未知的图像文件扩展名（.{1}）"},
    {L"Bitmap image is not valid", L"位图图像无效"},
    {L"Cannot convert a metafile picture into a bitmap", L"无法将图元文件图像转换为位图"},
    {L"The picture file \"{1}\" is damaged or not {2}. {3}", L"图像文件“{1}”已损坏或不是{2}。{3}"},
    {L"The picture file \"{1}\" declares no pixels ({2} x {3})", L"图像文件“{1}”声明的大小为 {2} x {3}，没有像素"},
    {L"The picture has no pixels ({1} x {2})", L"图像没有像素（{1} x {2}）"},
    {L"The picture is too large ({1} x {2} pixels; at most 200 million)", L"图片太大（{1} x {2} 像素，最多 2 亿像素）"},
    {L"The picture file \"{1}\" is too large ({2} x {3} pixels; at most 200 million)",
     L"图像文件“{1}”太大（{2} x {3} 像素，最多 2 亿像素）"},
    {L"The picture is too large for a Windows bitmap file", L"图像太大，无法存为 Windows 位图文件"},
    {L"The metafile \"{1}\" is too large", L"图元文件“{1}”太大"},
    {L"The metafile \"{1}\" is damaged or not a metafile", L"图元文件“{1}”已损坏或不是图元文件"},
    {L"a JPEG picture", L"JPEG 图像"},
    {L"a Windows bitmap", L"Windows 位图"},
    {L"a TIFF picture", L"TIFF 图像"},
    {L"an icon", L"图标"},
    {L"a metafile", L"图元文件"},
    {L"Built-in picture {1} is missing", L"缺少内置图像 {1}"},
    {L"The picture cannot be coded as JPEG ({1})", L"无法将图像编码为 JPEG（{1}）"},
    {L"The region ({1}, {2}) - ({3}, {4}) is not inside the {5} x {6} picture",
     L"区域 ({1}, {2}) - ({3}, {4}) 不在 {5} x {6} 的图像之内"},

    // The decoder process and the checks of a file's own structure
    {L"The picture decoder stopped on this file: \"{1}\". {2}", L"图像解码器在处理此文件时停止：“{1}”。{2}"},
    {L"It ended abnormally (code {1}).", L"它异常结束（代码 {1}）。"},
    {L"It took longer than {1} seconds.", L"它用时超过 {1} 秒。"},
    {L"It needed more than {1} MB of memory.", L"它需要超过 {1} MB 的内存。"},
    {L"It could not be started. {1}", L"无法启动它。{1}"},
    {L"It gave no answer.", L"它没有给出结果。"},
    {L"Its exchange could not be set up. {1}", L"无法建立与它的数据交换。{1}"},
    {L"Its job could not be made. {1}", L"无法为它创建作业对象。{1}"},
    {L"Its limits could not be set. {1}", L"无法为它设置限制。{1}"},
    {L"It could not be given its limits. {1}", L"无法对它施加限制。{1}"},
    {L"The picture file \"{1}\" is larger than any picture the program reads",
     L"图像文件“{1}”比本程序能读取的任何图像都大"},
    {L"Its first directory points to itself.", L"其第一个目录指向自身。"},
    {L"It chains more than {1} directories.", L"其目录链超过 {1} 个目录。"},
    {L"Its chain of directories loops back to the directory at byte {1}.", L"其目录链循环回到字节 {1} 处的目录。"},
    {L"Its directory at byte {1} lies outside the file.", L"其位于字节 {1} 处的目录在文件之外。"},
    {L"Its directory at byte {1} runs past the end of the file.", L"其位于字节 {1} 处的目录超出了文件末尾。"},
    {L"It lists {1} pictures; at most {2} are supported.", L"其中列出 {1} 个图像；最多支持 {2} 个。"},
    {L"Its picture {1} is cut short.", L"其第 {1} 个图像不完整。"},
    {L"Its picture {1} starts outside the file.", L"其第 {1} 个图像的起点在文件之外。"},
    {L"Its picture {1} has a negative width or height.", L"其第 {1} 个图像的宽度或高度为负数。"},
    {L"Its header gives a negative width, {1} pixels.", L"其文件头给出的宽度为负数：{1} 像素。"},

    // The Windows imaging component's reasons
    {L"{1} (WIC error {2}).", L"{1}（WIC 错误 {2}）。"},
    {L"Its header is not valid", L"文件头无效"},
    {L"Its image data is not valid", L"图像数据无效"},
    {L"Its data is damaged", L"数据已损坏"},
    {L"The image format is not recognised", L"无法识别图像格式"},
    {L"The file ends too early", L"文件过早结束"},
    {L"It holds no picture", L"其中没有图像"},
    {L"Its kind of pixels is not supported", L"不支持其像素格式"},
    {L"Not enough memory", L"内存不足"},
    {L"The Windows imaging component cannot be started. {1}", L"无法启动 Windows 图像组件。{1}"},

    // The JPEG decoder's reasons; libjpeg's own words in brackets stay as they are
    {L"The picture file \"{1}\" is a JPEG picture of a kind this program does not read. {2}",
     L"图像文件“{1}”是本程序不能读取的一种 JPEG 图像。{2}"},
    {L"{1} ({2}).", L"{1}（{2}）。"},
    {L"Its samples have more than 8 bits", L"其采样精度超过 8 位"},
    {L"It is coded in a way this program does not read (lossless or hierarchical)",
     L"其编码方式本程序不能读取（无损或分层编码）"},
    {L"It has more than {1} scans.", L"其扫描数超过 {1} 个。"},
    {L"The Windows imaging component has no decoder for {1}. {2}", L"Windows 图像组件没有{1}的解码器。{2}"},
    {L"The picture file \"{1}\" cannot be read by this system's picture decoder: it is {2} of a kind the decoder does "
     L"not support. {3}",
     L"本系统的图像解码器不能读取图像文件“{1}”：它是解码器不支持的一种{2}。{3}"},

    // The bitmap and icon readers' reasons
    {L"The picture file \"{1}\" is {2} of a kind this program does not read: {3}.",
     L"图像文件“{1}”是本程序不能读取的一种{2}：{3}。"},
    {L"its pixels are a JPEG picture", L"其像素是一幅 JPEG 图像"},
    {L"its pixels are a PNG picture", L"其像素是一幅 PNG 图像"},
    {L"its pixels are CMYK", L"其像素为 CMYK"},
    {L"it is compressed with OS/2's Huffman coding", L"它采用 OS/2 的 Huffman 编码压缩"},
    {L"it is compressed with OS/2's RLE24 coding", L"它采用 OS/2 的 RLE24 编码压缩"},
    {L"It does not start with \"BM\".", L"它不以“BM”开头。"},
    {L"The file ends inside its headers.", L"文件在其文件头之内就结束了。"},
    {L"Its header size ({1} bytes) is not one of a bitmap's.", L"其文件头大小（{1} 字节）不是位图的文件头大小。"},
    {L"It has {1} colour planes; a bitmap has 1.", L"它有 {1} 个颜色平面；位图只有 1 个。"},
    {L"Its compression ({1}) does not go with its {2} bits per pixel.", L"其压缩方式（{1}）与其每像素 {2} 位不符。"},
    {L"Its compression ({1}) is not one of a bitmap's.", L"其压缩方式（{1}）不是位图的压缩方式。"},
    {L"Its {1} bits per pixel are not a bitmap's.", L"其每像素 {1} 位不是位图的位数。"},
    {L"Its width is negative ({1}).", L"其宽度为负数（{1}）。"},
    {L"Its height is negative ({1}).", L"其高度为负数（{1}）。"},
    {L"Its width is 0.", L"其宽度为 0。"},
    {L"Its height is 0.", L"其高度为 0。"},
    {L"It is compressed and top-down, which a bitmap cannot be.", L"它既经过压缩又自上而下存储，位图不能如此。"},
    {L"Its resolution ({1} x {2} pixels per metre) is not a picture's.",
     L"其分辨率（每米 {1} x {2} 像素）不是图像的分辨率。"},
    {L"Its bit fields overlap, have gaps or reach past its pixels.", L"其位域相互重叠、不连续或超出了像素的位数。"},
    {L"Its colour table of {1} colours runs past the end of the file.", L"其 {1} 种颜色的颜色表超出了文件末尾。"},
    {L"Its pixel data starts outside the file.", L"其像素数据的起点在文件之外。"},
    {L"Its pixel data starts inside its headers.", L"其像素数据的起点在文件头之内。"},
    {L"It declares {1} bytes of pixel data, more than the file holds.",
     L"它声明有 {1} 字节的像素数据，超过了文件所含的数据。"},
    {L"The file ends inside its pixel data.", L"文件在其像素数据之内就结束了。"},
    {L"The file ends inside its transparency mask.", L"文件在其透明遮罩之内就结束了。"},
    {L"Its compressed rows run past the picture's right edge.", L"其压缩的行超出了图像的右边缘。"},
    {L"Its compressed rows move past the picture's edge.", L"其压缩的行移出了图像的边缘。"},
    {L"It does not start with an icon's directory.", L"它不以图标的目录开头。"},
    {L"It lists no pictures.", L"其中没有列出任何图像。"},
    {L"The file ends inside its directory.", L"文件在其目录之内就结束了。"},
    {L"It declares a file size of {1} bytes, but the file has {2}.", L"它声明的文件大小为 {1} 字节，但文件只有 {2} 字节。"},

    // The PNG and TIFF readers' reasons; the libraries' own words in brackets stay as they are
    {L"a PNG picture", L"PNG 图像"},
    {L"It does not start with the PNG signature.", L"它不以 PNG 签名开头。"},
    {L"The file ends too early.", L"文件过早结束。"},
    {L"Not enough memory.", L"内存不足。"},
    {L"Its kind of pixels is not supported.", L"不支持其像素格式。"},
    {L"Its data is damaged.", L"数据已损坏。"},
    {L"The picture file \"{1}\" is {2} of a kind this program does not read: {3}.",
     L"图像文件“{1}”是本程序不能读取的一种{2}：{3}。"},
    {L"its compression ({1})", L"其压缩方式（{1}）"},
    {L"its kind of pixels ({1})", L"其像素格式（{1}）"},
    {L"its samples are floating-point numbers", L"其采样为浮点数"},
    {L"its samples are signed or complex numbers", L"其采样为有符号数或复数"},
    {L"its strips or tiles of {1} MB (at most {2} MB)", L"其条带或图块大小为 {1} MB（最多 {2} MB）"},

    // The GIF reader's reasons
    {L"a GIF picture", L"GIF 图像"},
    {L"It does not start with \"GIF87a\" or \"GIF89a\".", L"它不以“GIF87a”或“GIF89a”开头。"},
    {L"It holds no picture.", L"其中没有图像。"},
    {L"Its first frame has no pixels.", L"其第一帧没有像素。"},
    {L"Its data is damaged ({1}).", L"数据已损坏（{1}）。"},

    // The WebP reader's reasons
    {L"a WebP picture", L"WebP 图像"},
    {L"It uses a feature this program does not read.", L"它使用了本程序不能读取的功能。"},
    {L"Its animation has no frame.", L"其动画没有帧。"},
    {L"Its first frame lies outside its canvas.", L"其第一帧超出了画布。"},
    {L"Its first frame ({1} x {2} at {3}, {4}) lies outside its canvas of {5} x {6} pixels.",
     L"其第一帧（{1} x {2}，位于 {3}, {4}）超出了 {5} x {6} 像素的画布。"},
    {L"The picture file \"{1}\" is a lossless or transparent WebP picture of {2} x {3} pixels; pictures of that kind "
     L"are read up to 80 million pixels",
     L"图像文件“{1}”是一幅 {2} x {3} 像素的无损或透明 WebP 图像；此类图像最多读取 8000 万像素"},

    // The HEIC reader's reasons
    {L"a HEIC picture", L"HEIC 图像"},
    {L"Its sizes are beyond what this program reads.", L"其尺寸超出了本程序能读取的范围。"},
    {L"Its grid has {1} tiles (at most {2}).", L"其网格有 {1} 个图块（最多 {2} 个）。"},
    {L"Its grid of {1} x {2} pixels differs from its declared size of {3} x {4} pixels.",
     L"其网格为 {1} x {2} 像素，与其声明的 {3} x {4} 像素不符。"},
    {L"The picture file \"{1}\" is a HEIC picture of {2} x {3} pixels; pictures of that kind are read up to 64 million "
     L"pixels",
     L"图像文件“{1}”是一幅 {2} x {3} 像素的 HEIC 图像；此类图像最多读取 6400 万像素"},

    // Drawing and windows
    {L"Cannot draw text: {1} failed. {2}", L"无法绘制文字：{1} 失败。{2}"},
    {L"Cannot register window class: {1}", L"无法注册窗口类：{1}"},
    {L"Cannot create window: {1}", L"无法创建窗口：{1}"},
    {L"Unexpected error", L"意外错误"},

    // The clipboard
    {L"The clipboard holds no picture", L"剪贴板中没有图像"},
    {L"The clipboard cannot be opened. {1}", L"无法打开剪贴板。{1}"},
    {L"The picture on the clipboard is not valid", L"剪贴板中的图像无效"},

    // The batch tool
    {L"[{1}/{2}] {3} failed: {4}", L"[{1}/{2}] {3} 失败：{4}"},
    {L"[{1}/{2}] {3} \u2192 {4} (JPEG files)", L"[{1}/{2}] {3} \u2192 {4}（JPEG 文件）"},
    {L"[{1}/{2}] {3} \u2192 {4} (x2, {5}x{6})", L"[{1}/{2}] {3} \u2192 {4}（高清 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (x3, {5}x{6})", L"[{1}/{2}] {3} \u2192 {4}（超清 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (JPEG files, x2, {5}x{6})", L"[{1}/{2}] {3} \u2192 {4}（JPEG 文件，高清 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (JPEG files, x3, {5}x{6})", L"[{1}/{2}] {3} \u2192 {4}（JPEG 文件，超清 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (nine-grid x1, {5}x{6} tiles)", L"[{1}/{2}] {3} \u2192 {4}（九宫格，标准 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (nine-grid x2, {5}x{6} tiles)", L"[{1}/{2}] {3} \u2192 {4}（九宫格，高清 {5}x{6}）"},
    {L"[{1}/{2}] {3} \u2192 {4} (nine-grid x3, {5}x{6} tiles)", L"[{1}/{2}] {3} \u2192 {4}（九宫格，超清 {5}x{6}）"},
    {L"[{1}/{2}] {3} is {4}x{5}, stretched to {6}x{7}", L"[{1}/{2}] {3} 为 {4}x{5}，已拉伸为 {6}x{7}"},
    {L"Made {1}, failed {2}, {3} s", L"完成 {1} 个，失败 {2} 个，用时 {3} 秒"},
    {L"Not enough memory for this picture", L"内存不足，无法处理此图像"},
    {L"the program stopped on this picture (exception {1})", L"程序在处理此图像时停止（异常 {1}）"},
    {L"an unexpected failure stopped this picture", L"一个意外的故障中止了此图像的处理"},
    {L"stopped by exception {1}", L"因异常 {1} 而停止"},
    {L"picture {1} of this run has the same name; its set in \"{2}\" is kept",
     L"本次运行的第 {1} 张图像与它同名；“{2}”中保留的是那张图像的成品"},
    {L"Try '{1} --help'.", L"用“{1} --help”查看用法。"},
    {L"--out is given twice", L"--out 给出了两次"},
    {L"--out needs a folder", L"--out 需要一个文件夹"},
    {L"--fit needs squash or crop", L"--fit 只能是 squash 或 crop"},
    {L"--format needs bmp or jpeg", L"--format 只能是 bmp 或 jpeg"},
    {L"--scale needs 1, 2 or 3", L"--scale 只能是 1、2 或 3"},
    {L"--layout needs wall or nine", L"--layout 只能是 wall 或 nine"},
    {L"unknown option {1}", L"未知选项 {1}"},
    {L"no pictures given", L"没有给出图像"},
    {L"--list needs a file", L"--list 需要一个文件"},
    {L"No picture matches \"{1}\"", L"没有与“{1}”相符的图像"},
    {L"The folder \"{1}\" holds no picture", L"文件夹“{1}”中没有图像"},
    {L"Cannot read folder \"{1}\". {2}", L"无法读取文件夹“{1}”。{2}"},
    {L"Cannot read the list \"{1}\". {2}", L"无法读取清单“{1}”。{2}"},
    {L"The list \"{1}\" is longer than {2} MB", L"清单“{1}”超过 {2} MB"},
    {L"standard input", L"标准输入"},
    {L"tessary-batch: {1}", L"tessary-batch：{1}"},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid while the program runs and the
// caller frees nothing. It hands the lines over in the order written above, which a search for the
// first match depends on.
std::span<const Wording> message_catalogue() { return {kCatalogue, std::size(kCatalogue)}; }

}  // namespace tessary
