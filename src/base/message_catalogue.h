// The program's own messages, each with its name: one line of the table below per message, with its English and
// its Chinese wording, {1}, {2}, ... standing for the parts filled in where the message is raised (a path, a
// number, the system's reason, a library's own words, or another message of the table). A message is raised by
// its name, Error(Msg::CannotOpenFile, path, system_reason(code)); base/message.h puts it together in either
// language.
//
// Adding a message: its name in Msg and its line in kMessages, at the same place of the same group. The program
// is not built when a line is out of place, when a wording is empty, when a part is missing from one language or
// written twice, or when a message is raised with another number of parts than its wording has (message.cpp
// checks the table, message.h each raise).
//
// No closing mark after a part that is the system's reason: the system's text brings its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessary {

// Each value is the index of its line in kMessages, because part_count finds the wording by
// position. So the values run from 0 without gaps, and giving an enumerator a number of its own
// would break the lookup. Message::flattened passes these numbers to another process, so both
// sides have to be built with the same order; inserting a name shifts the ones after it.
enum class Msg : std::uint16_t {
  // Files
  CannotOpenFile,
  // write_file raises it through file_create_error when CreateFileW fails. With WhenExists::Fail,
  // a file that is already there ends here too, with the system's reason saying so.
  CannotCreateFile,
  // Used once the file is open: for a failed write, flush or close, and with ERROR_DISK_FULL when
  // fewer bytes were written than asked.
  CannotWriteFile,
  CannotReplaceFile,
  // {1} may be a parent of the folder asked for. If D:\a is a folder and D:\a\b is a file,
  // create_folder_tree for D:\a\b\c walks back over the failures of c and b, stops at a, and names
  // D:\a\b.
  CannotCreateFolder,
  CannotReadFile,
  // Stands in for the system's text inside another message, so it is worded in that message's
  // language: 'Cannot open file "a.jpg". System error 99999' when the system has no text for
  // 99999. The code comes out in decimal, as number parts do, not as hex_code writes it.
  SystemError,
  // The limit is written into both wordings and is not a part, so changing the limit means
  // changing this line too.
  FileOf4GigabytesOrMore,
  // A picture's file name also names its output folder (picture_name), and Windows would create a
  // folder asked for as "pic." under the name "pic".
  NameEndsInDotOrSpace,
  // {1} is the name as it stands and {2} the device in it. They can differ, because Windows
  // reserves a device name even with an extension: "CON.jpg" and CON.
  NameIsADevice,
  // Takes the same two parts as NameIsADevice but gives no advice to rename the file.
  PartIsADeviceName,
  SaveUnderWay,

  // Pictures
  UnknownExtension,
  BitmapNotValid,
  MetafileNotConvertible,
  // Built from other messages: {2} is a Kind... name with its article and {3} a whole sentence
  // with its own closing mark. With KindPng and NoPngSignature it reads 'The picture file "a.png"
  // is damaged or not a PNG picture. It does not start with the PNG signature.'
  PictureDamaged,
  // Names the file and then the size, three parts; PictureHasNoPixels takes the size alone, for a
  // picture that has no file name to show.
  PictureDeclaresNoPixels,
  PictureHasNoPixels,
  // The limit is part of the wording, and "at most" includes it: 20000 x 10000 is exactly 200
  // million pixels and would not fit this message.
  PictureTooLarge,
  PictureFileTooLarge,
  MetafileTooLarge,
  MetafileDamaged,
  // The Kind... names take no parts and are put into other messages. The English ones carry their
  // article because they follow words such as "not" or "is", so a new kind needs the right one
  // ("an AVIF picture"). The Chinese ones need none.
  KindJpeg,
  KindWindowsBitmap,
  KindTiff,
  KindIcon,
  KindMetafile,
  KindPng,
  // Differs from KindWindowsBitmap only in leaving out "Windows", in both languages.
  KindBitmap,
  KindWebp,
  KindGif,
  KindHeic,
  KindAvif,
  KindJxl,
  BuiltInPictureMissing,
  JpegNotCoded,
  // Two corners come first, then the picture's size: 0, 0, 100, 50, 80, 60 reads "The region (0,
  // 0) - (100, 50) is not inside the 80 x 60 picture".
  RegionOutsidePicture,
  NotEnoughMemory,

  // The decoder process and the checks of a file's own structure
  DecoderStopped,
  // From here to DecoderLimitsNotGiven the sentences say "It" or "Its" of the decoder, so they
  // make sense only after DecoderStopped has named it, as its {2}. With hex_code's text as the
  // code: 'The picture decoder stopped on this file: "a.heic". It ended abnormally (code
  // 0xC0000005).'
  DecoderEndedAbnormally,
  DecoderTookTooLong,
  DecoderNeededTooMuchMemory,
  // Ends in {1} without a mark, since a system reason closes itself. Inside DecoderStopped, and
  // with SystemError as its reason, this makes three messages inside one another, well under
  // kMaxFlattenedDepth.
  DecoderNotStarted,
  DecoderGaveNoAnswer,
  // The answered size comes first, then the one asked for. The build checks only how many parts
  // are given, so two swapped pairs would compile and read wrongly.
  DecoderAnsweredOtherSize,
  DecoderAnsweredNoSuchSize,
  DecoderExchangeNotSetUp,
  DecoderJobNotMade,
  DecoderLimitsNotSet,
  DecoderLimitsNotGiven,
  LargerThanAnyPicture,
  // From here to HeaderGivesNegativeWidth "It" and "Its" mean the picture file. The sentences
  // bring their own full stop, so they fit where a message has already named the file, such as {3}
  // of PictureDamaged.
  FirstDirectoryPointsToItself,
  TooManyDirectories,
  // {1} is the offset of the directory the chain comes back to, not of the one holding the link.
  DirectoriesLoop,
  DirectoryOutsideFile,
  // DirectoryOutsideFile is about where the directory starts, this one about where it ends. In a
  // file of 1000 bytes a directory at byte 2000 lies outside, while one at byte 990 whose entries
  // need 50 bytes runs past the end.
  DirectoryPastEnd,
  // {1} is the number the file lists, {2} the most that is supported.
  TooManyIconPictures,
  // The Chinese wording turns {1} into an ordinal, so in this and the next two messages 1 means
  // the first picture.
  IconPictureCutShort,
  IconPictureOutsideFile,
  IconPictureNegativeSize,
  HeaderGivesNegativeWidth,

  // The readers' reasons shared by several kinds; the libraries' own words in brackets stay as they are
  Sentence,
  // Like Sentence, it closes a phrase that has no mark of its own, adding a library's words in
  // brackets: FileEndsTooEarly with "premature end" gives "The file ends too early (premature
  // end)." Brackets and full stop sit in the wording because Chinese uses other characters for
  // them.
  WithLibraryWords,
  // This and the next three are phrases without a closing mark, meant to be wrapped in Sentence or
  // WithLibraryWords. Put bare into {3} of PictureDamaged they would leave the text without its
  // full stop.
  FileEndsTooEarly,
  DataDamaged,
  HeaderNotValid,
  KindOfPixelsNotSupported,

  // The JPEG reader's reasons
  JpegOfUnreadKind,
  // Unclosed like the shared phrases above, so Sentence or WithLibraryWords has to supply the full
  // stop; the same goes for the next two.
  SamplesOver8Bits,
  CodedLosslessOrHierarchical,
  // One number serves as the limit for both width and height.
  JpegSideOverLimit,
  // Unlike the three reasons before it, this one ends in its own full stop; wrapped in Sentence it
  // would show two.
  TooManyScans,

  // The bitmap and icon readers' reasons
  PictureOfUnreadKind,
  // From here to Os2Rle24 the wordings are lower-case clauses without a mark, because
  // PictureOfUnreadKind places {3} after a colon and adds the full stop: 'The picture file "a.bmp"
  // is a bitmap of a kind this program does not read: its pixels are a JPEG picture.'
  PixelsAreJpeg,
  PixelsArePng,
  PixelsAreCmyk,
  Os2Huffman,
  Os2Rle24,
  // From here to DeclaresLargerFile the reasons are whole sentences, with a capital and a full
  // stop. They suit {3} of PictureDamaged; in PictureOfUnreadKind they would end in two full
  // stops.
  NoBmSignature,
  EndsInsideHeaders,
  HeaderSizeNotABitmaps,
  ColourPlanesNotOne,
  // For a compression that exists but not at this depth, such as BI_RLE8 (1) with 24 bits per
  // pixel; CompressionNotABitmaps is for a value that is no bitmap compression at all.
  CompressionNotWithBits,
  CompressionNotABitmaps,
  BitsPerPixelNotABitmaps,
  WidthNegative,
  HeightNegative,
  // Takes no part because the value is in the wording, whereas WidthNegative has to show which
  // number was found.
  WidthZero,
  HeightZero,
  // In a bitmap header a negative height means that the rows are stored from the top down, which
  // the format allows only for uncompressed pixels.
  CompressedTopDown,
  ResolutionNotAPictures,
  // Example for 16-bit pixels: the masks F800, 07E0 and 001F (hexadecimal) lie side by side, but
  // F800 and 0FE0 overlap in bit 11.
  BitFieldsUnusable,
  ColourTablePastEnd,
  PixelDataOutsideFile,
  PixelDataInsideHeaders,
  // Compares a declared byte count with the file, so it can give the number; EndsInsidePixelData
  // only says that the data ran out.
  DeclaresMorePixelData,
  EndsInsidePixelData,
  EndsInsideMask,
  RowsPastRightEdge,
  RowsMovePastEdge,
  NoIconDirectory,
  ListsNoPictures,
  EndsInsideDirectory,
  // The declared size comes first, then the real one: "It declares a file size of 5000 bytes, but
  // the file has 3000."
  DeclaresLargerFile,

  // The PNG and TIFF readers' reasons
  NoPngSignature,
  // A PNG file has its IHDR chunk directly after the eight-byte signature, so a file can pass
  // NoPngSignature and still fail here.
  NoPngHeaderFirst,
  // This and the next four go into {3} of PictureOfUnreadKind, so they start in lower case and
  // leave the full stop to it.
  TiffCompression,
  TiffKindOfPixels,
  FloatingPointSamples,
  SignedOrComplexSamples,
  // {1} is the size the file needs, {2} the most allowed, both in MB.
  StripsOrTilesTooLarge,
  // In English this equals DataDamaged wrapped in WithLibraryWords. It has a line of its own so
  // that the words in the brackets are translated too; only the two TIFF tag names stay as they
  // are.
  NoTiffSize,

  // The WebP and GIF readers' reasons
  NoGifSignature,
  // The valid range stands in the wording; only the value found is a part.
  GifCodeSizeNotValid,
  HoldsNoPictureSentence,
  FirstFrameHasNoPixels,
  UnreadFeature,
  AnimationHasNoFrame,
  FirstFrameOutsideCanvas,
  // The parts are the frame's size, its position and the canvas size. A frame of 50 x 50 at 60, 0
  // on a canvas of 100 x 80 reaches column 110 and so lies partly outside.
  FirstFrameOutsideCanvasAt,
  // This kind has a lower limit than the general 200 million: 10000 x 9000 is 90 million pixels,
  // too many here though PictureTooLarge would not apply.
  WebpLosslessTooLarge,

  // The HEIC reader's reasons
  HeicSizesBeyondReach,
  HeicGridTooManyTiles,
  // The size the grid adds up to comes first, then the declared size.
  HeicGridSizeDiffers,
  // The picture kind is written into the sentence and not passed as a part, so AVIF has a line of
  // its own with the same limit. 8000 x 8000 is exactly 64 million and still within it.
  HeicTooLarge,
  AvifTooLarge,
  // Gives no numbers, because one message covers both too many tiles and too much complexity.
  HeicTooComplex,
  AvifTooComplex,

  // The JPEG XL reader's reasons
  JxlLossyTooLarge,
  // The limit counts samples, which is width times height times the channels in {4}. 6000 x 6000
  // in three channels makes 108 million samples: over the 100 million here, but under the 150
  // million of JxlLossyTooLarge.
  JxlLosslessTooLarge,

  // Drawing and windows
  CannotDrawText,
  CannotRegisterWindowClass,
  CannotCreateWindow,
  // {1} names what could not be created and {2} is the reason; the two messages above it take only
  // the reason.
  CannotCreateControl,
  UnexpectedError,
  // For a failure that comes with words of its own, shown in the brackets; UnexpectedError is for
  // one that has none.
  UnexpectedErrorSaying,

  // The clipboard
  ClipboardHoldsNoPicture,
  ClipboardNotOpened,
  ClipboardPictureNotValid,
  // {1} is the memory limit in MB, not the amount the picture would need.
  ClipboardPictureNeedsTooMuchMemory,

  // The layouts and a set's description (pipeline/layout.h)
  LayoutWall,
  // The preview caption and SetDescribedNine spell out the grid's name themselves instead of
  // taking this message as a part, so renaming the layout means changing those lines too.
  LayoutNine,
  WallPreviewCaption,
  NinePreviewCaption,
  // The English wordings of the SetDescribed... group begin with a space and the Chinese ones with
  // a full-width bracket, because BatchMadeDescribed sets {5} directly after {4}. With JpegFiles,
  // "out" becomes "out (JPEG files)" in English.
  SetDescribedFiles,
  // Each language sets its own separators around the same part numbers: a comma after {1} in
  // English, a space in Chinese.
  SetDescribedScaled,
  // One part more in front than SetDescribedScaled, so the size moves from {2} and {3} to {3} and
  // {4}.
  SetDescribedFilesScaled,
  SetDescribedNine,
  JpegFiles,
  StandardJpegFiles,

  // The batch tool
  BatchFailed,
  // No separator stands between {1} and {2} in the Batch... lines, so {2} has to bring its own:
  // "3" and "/12" read "[3/12]".
  BatchMade,
  BatchMadeDescribed,
  ScaleX1,
  // The scales are messages and not numbers because Chinese uses a word for each, where English
  // writes x1, x2 and x3.
  ScaleX2,
  ScaleX3,
  // {4} and {5} are the size before stretching, {6} and {7} the size after. Seven parts stay
  // within the nine that wording_parts accepts.
  BatchStretched,
  // MessagePart accepts whole numbers only, so seconds with a fraction have to be passed as text
  // already formatted.
  BatchSummary,
  NoMemoryForPicture,
  // Starts in lower case to follow the colon of BatchFailed. With hex_code's text the end of such
  // a line reads "a.jpg failed: the program stopped on this picture (exception 0xC0000005)".
  StoppedOnPicture,
  UnexpectedFailureStoppedPicture,
  StoppedByException,
  // Output folders are named after the picture's file name, so a.jpg from two folders would share
  // one. {1} is the number of the picture whose set stays, and {2} is where that set lies.
  SameNameInRun,
  TryHelp,
  // The command-line complaints down to ListNeedsFile start in lower case to follow a program's
  // name in ProgramSays, as in "tool: unknown option --foo". Option names and their values are the
  // same in both languages.
  OutGivenTwice,
  OutNeedsFolder,
  // The accepted values are written out in both wordings, here and in the next three; a new value
  // has to be added to each of them by hand.
  FitNeedsValue,
  FormatNeedsValue,
  ScaleNeedsValue,
  LayoutNeedsValue,
  UnknownOption,
  NoPicturesGiven,
  ListNeedsFile,
  NoPictureMatches,
  FolderHoldsNoPicture,
  // {2} comes after a colon in English so that the sentence fits one picture as well as many,
  // without a plural form.
  OthersNotOpened,
  CannotReadFolder,
  CannotReadList,
  ListTooLong,
  ListInEncoding,
  // Part numbers stay fixed while the order may change: English names line {1} and then list {2},
  // Chinese the list first. Note that the list is {2} here and in ListLineTooLong, but {1} in the
  // other messages about a list.
  ListLineHoldsNul,
  ListLineTooLong,
  // A message and not plain text, so that it is translated when it stands where a list's file name
  // would, as in {1} of CannotReadList.
  StandardInput,
  ProgramSays,

  // The update check's HTTP client; nothing of it reaches the user, whom the check never bothers
  Http,
  // The reasons in this group start in lower case because Http puts "HTTP: " in front: "HTTP: the
  // server answered with status 404."
  HttpServerNotFound,
  HttpCannotConnect,
  HttpCannotSend,
  HttpConnectionBroke,
  HttpSocketsNotStarted,
  HttpUnknownCharacterSet,
  HttpNotUsAscii,
  HttpNotValidText,
  // The English verb comes with the part, because the subject may be plural: HttpChunkSizeLine
  // gives "a chunk size line is too long." and HttpStatusLineAndHeaders "the status line and
  // headers are too long." HttpMalformed works the same way.
  HttpTooLong,
  HttpMalformed,
  HttpEndsInside,
  HttpChunkSizeLine,
  HttpChunkEnd,
  HttpTrailer,
  // Like the three before it, a subject with its verb in English and the bare noun in Chinese,
  // where no verb is needed. It is no sentence by itself.
  HttpStatusLineAndHeaders,
  HttpBodyCutShort,
  HttpBodyTooLong,
  HttpStatusLineMalformed,
  HttpHeaderMalformed,
  HttpContentLengthNotALength,
  HttpTwoLengths,
  HttpChunkSizeMalformed,
  HttpChunkLongerThanSize,
  HttpAddressOrPathMalformed,
  HttpStatus,
  HttpBodyEncoded,
  HttpTransferCodingNotSupported,
  // A length and chunks are two ways to mark where the body ends, and they can disagree;
  // HttpTwoLengths covers two differing values of the first way.
  HttpLengthAndChunks,

  // Has to stay last, so that its value equals the number of names before it. It has no line in
  // the table: part_count of it would index past the end, which stops the build when done in a
  // constant expression.
  Count  // not a message: how many there are
};

// The id repeats what the line's position already says, which is what lets a line out of place be
// detected. The views point to string literals, so they stay valid for the whole run and a lookup
// copies no text.
struct MessageWording {
  Msg id;
  std::wstring_view english;
  std::wstring_view chinese;
};

// The table is constexpr so that MessageName can count a wording's parts during the build. Its
// size is left to the compiler: a forgotten line makes the array shorter than Msg::Count instead
// of leaving an empty entry at the end.
inline constexpr MessageWording kMessages[] = {
    // Files
    {Msg::CannotOpenFile, L"Cannot open file \"{1}\". {2}", L"无法打开文件“{1}”。{2}"},
    {Msg::CannotCreateFile, L"Cannot create file \"{1}\". {2}", L"无法创建文件“{1}”。{2}"},
    {Msg::CannotWriteFile, L"Cannot write file \"{1}\". {2}", L"无法写入文件“{1}”。{2}"},
    {Msg::CannotReplaceFile, L"Cannot replace file \"{1}\". {2}", L"无法替换文件“{1}”。{2}"},
    {Msg::CannotCreateFolder, L"Cannot create folder \"{1}\". {2}", L"无法创建文件夹“{1}”。{2}"},
    {Msg::CannotReadFile, L"Cannot read file \"{1}\". {2}", L"无法读取文件“{1}”。{2}"},
    {Msg::SystemError, L"System error {1}", L"系统错误 {1}"},
    {Msg::FileOf4GigabytesOrMore, L"The picture file \"{1}\" is 4 GB or larger; such files are not supported.",
     L"图像文件“{1}”达到或超过 4 GB，不支持这样的文件。"},
    {Msg::NameEndsInDotOrSpace,
     L"The name \"{1}\" ends in a dot or a space, which Windows drops from file and folder names. Rename the file.",
     L"名称“{1}”以句点或空格结尾，Windows 会从文件和文件夹的名称中去掉它们。请给文件改名。"},
    {Msg::NameIsADevice,
     L"The name \"{1}\" is taken by the Windows device {2}; Windows cannot use it for a file or folder. Rename the file.",
     L"名称“{1}”是 Windows 设备 {2} 的名称，Windows 不能用它作为文件或文件夹的名称。请给文件改名。"},
    {Msg::PartIsADeviceName,
     L"\"{1}\" is the name of the Windows device {2}; Windows cannot use it for a file or folder.",
     L"“{1}”是 Windows 设备 {2} 的名称，Windows 不能用它作为文件或文件夹的名称。"},
    {Msg::SaveUnderWay, L"Another save into the folder \"{1}\" is still under way", L"另一次保存仍在向文件夹“{1}”写入"},

    // Pictures
    {Msg::UnknownExtension, L"Unknown picture file extension (.{1})", L"未知的图像文件扩展名（.{1}）"},
    {Msg::BitmapNotValid, L"Bitmap image is not valid", L"位图图像无效"},
    {Msg::MetafileNotConvertible, L"Cannot convert a metafile picture into a bitmap", L"无法将图元文件图像转换为位图"},
    {Msg::PictureDamaged, L"The picture file \"{1}\" is damaged or not {2}. {3}", L"图像文件“{1}”已损坏或不是{2}。{3}"},
    {Msg::PictureDeclaresNoPixels, L"The picture file \"{1}\" declares no pixels ({2} x {3})",
     L"图像文件“{1}”声明的大小为 {2} x {3}，没有像素"},
    {Msg::PictureHasNoPixels, L"The picture has no pixels ({1} x {2})", L"图像没有像素（{1} x {2}）"},
    {Msg::PictureTooLarge, L"The picture is too large ({1} x {2} pixels; at most 200 million)",
     L"图片太大（{1} x {2} 像素，最多 2 亿像素）"},
    {Msg::PictureFileTooLarge, L"The picture file \"{1}\" is too large ({2} x {3} pixels; at most 200 million)",
     L"图像文件“{1}”太大（{2} x {3} 像素，最多 2 亿像素）"},
    {Msg::MetafileTooLarge, L"The metafile \"{1}\" is too large", L"图元文件“{1}”太大"},
    {Msg::MetafileDamaged, L"The metafile \"{1}\" is damaged or not a metafile", L"图元文件“{1}”已损坏或不是图元文件"},
    {Msg::KindJpeg, L"a JPEG picture", L"JPEG 图像"},
    {Msg::KindWindowsBitmap, L"a Windows bitmap", L"Windows 位图"},
    {Msg::KindTiff, L"a TIFF picture", L"TIFF 图像"},
    {Msg::KindIcon, L"an icon", L"图标"},
    {Msg::KindMetafile, L"a metafile", L"图元文件"},
    {Msg::KindPng, L"a PNG picture", L"PNG 图像"},
    {Msg::KindBitmap, L"a bitmap", L"位图"},
    {Msg::KindWebp, L"a WebP picture", L"WebP 图像"},
    {Msg::KindGif, L"a GIF picture", L"GIF 图像"},
    {Msg::KindHeic, L"a HEIC picture", L"HEIC 图像"},
    {Msg::KindAvif, L"an AVIF picture", L"AVIF 图像"},
    {Msg::KindJxl, L"a JPEG XL picture", L"JPEG XL 图像"},
    {Msg::BuiltInPictureMissing, L"Built-in picture {1} is missing", L"缺少内置图像 {1}"},
    {Msg::JpegNotCoded, L"The picture cannot be coded as JPEG ({1})", L"无法将图像编码为 JPEG（{1}）"},
    {Msg::RegionOutsidePicture, L"The region ({1}, {2}) - ({3}, {4}) is not inside the {5} x {6} picture",
     L"区域 ({1}, {2}) - ({3}, {4}) 不在 {5} x {6} 的图像之内"},
    {Msg::NotEnoughMemory, L"Not enough memory", L"内存不足"},

    // The decoder process and the checks of a file's own structure
    {Msg::DecoderStopped, L"The picture decoder stopped on this file: \"{1}\". {2}",
     L"图像解码器在处理此文件时停止：“{1}”。{2}"},
    {Msg::DecoderEndedAbnormally, L"It ended abnormally (code {1}).", L"它异常结束（代码 {1}）。"},
    {Msg::DecoderTookTooLong, L"It took longer than {1} seconds.", L"它用时超过 {1} 秒。"},
    {Msg::DecoderNeededTooMuchMemory, L"It needed more than {1} MB of memory.", L"它需要超过 {1} MB 的内存。"},
    {Msg::DecoderNotStarted, L"It could not be started. {1}", L"无法启动它。{1}"},
    {Msg::DecoderGaveNoAnswer, L"It gave no answer.", L"它没有给出结果。"},
    {Msg::DecoderAnsweredOtherSize, L"It answered {1} x {2} pixels where {3} x {4} were asked.",
     L"它给出了 {1} x {2} 像素，而要求的是 {3} x {4} 像素。"},
    {Msg::DecoderAnsweredNoSuchSize, L"It answered a picture of {1} x {2} pixels, a size no picture it reads has.",
     L"它给出的图像尺寸为 {1} x {2} 像素，它读取的图像不可能是这个尺寸。"},
    {Msg::DecoderExchangeNotSetUp, L"Its exchange could not be set up. {1}", L"无法建立与它的数据交换。{1}"},
    {Msg::DecoderJobNotMade, L"Its job could not be made. {1}", L"无法为它创建作业对象。{1}"},
    {Msg::DecoderLimitsNotSet, L"Its limits could not be set. {1}", L"无法为它设置限制。{1}"},
    {Msg::DecoderLimitsNotGiven, L"It could not be given its limits. {1}", L"无法对它施加限制。{1}"},
    {Msg::LargerThanAnyPicture, L"The picture file \"{1}\" is larger than any picture the program reads",
     L"图像文件“{1}”比本程序能读取的任何图像都大"},
    {Msg::FirstDirectoryPointsToItself, L"Its first directory points to itself.", L"其第一个目录指向自身。"},
    {Msg::TooManyDirectories, L"It chains more than {1} directories.", L"其目录链超过 {1} 个目录。"},
    {Msg::DirectoriesLoop, L"Its chain of directories loops back to the directory at byte {1}.",
     L"其目录链循环回到字节 {1} 处的目录。"},
    {Msg::DirectoryOutsideFile, L"Its directory at byte {1} lies outside the file.", L"其位于字节 {1} 处的目录在文件之外。"},
    {Msg::DirectoryPastEnd, L"Its directory at byte {1} runs past the end of the file.",
     L"其位于字节 {1} 处的目录超出了文件末尾。"},
    {Msg::TooManyIconPictures, L"It lists {1} pictures; at most {2} are supported.", L"其中列出 {1} 个图像；最多支持 {2} 个。"},
    {Msg::IconPictureCutShort, L"Its picture {1} is cut short.", L"其第 {1} 个图像不完整。"},
    {Msg::IconPictureOutsideFile, L"Its picture {1} starts outside the file.", L"其第 {1} 个图像的起点在文件之外。"},
    {Msg::IconPictureNegativeSize, L"Its picture {1} has a negative width or height.", L"其第 {1} 个图像的宽度或高度为负数。"},
    {Msg::HeaderGivesNegativeWidth, L"Its header gives a negative width, {1} pixels.", L"其文件头给出的宽度为负数：{1} 像素。"},

    // The readers' reasons shared by several kinds; the libraries' own words in brackets stay as they are
    {Msg::Sentence, L"{1}.", L"{1}。"},
    {Msg::WithLibraryWords, L"{1} ({2}).", L"{1}（{2}）。"},
    {Msg::FileEndsTooEarly, L"The file ends too early", L"文件过早结束"},
    {Msg::DataDamaged, L"Its data is damaged", L"数据已损坏"},
    {Msg::HeaderNotValid, L"Its header is not valid", L"文件头无效"},
    {Msg::KindOfPixelsNotSupported, L"Its kind of pixels is not supported", L"不支持其像素格式"},

    // The JPEG reader's reasons
    {Msg::JpegOfUnreadKind, L"The picture file \"{1}\" is a JPEG picture of a kind this program does not read. {2}",
     L"图像文件“{1}”是本程序不能读取的一种 JPEG 图像。{2}"},
    {Msg::SamplesOver8Bits, L"Its samples have more than 8 bits", L"其采样精度超过 8 位"},
    {Msg::CodedLosslessOrHierarchical, L"It is coded in a way this program does not read (lossless or hierarchical)",
     L"其编码方式本程序不能读取（无损或分层编码）"},
    {Msg::JpegSideOverLimit, L"It is wider or taller than {1} pixels, the most the JPEG decoder reads",
     L"其宽度或高度超过 JPEG 解码器能读取的 {1} 像素"},
    {Msg::TooManyScans, L"It has more than {1} scans.", L"其扫描数超过 {1} 个。"},

    // The bitmap and icon readers' reasons
    {Msg::PictureOfUnreadKind, L"The picture file \"{1}\" is {2} of a kind this program does not read: {3}.",
     L"图像文件“{1}”是本程序不能读取的一种{2}：{3}。"},
    {Msg::PixelsAreJpeg, L"its pixels are a JPEG picture", L"其像素是一幅 JPEG 图像"},
    {Msg::PixelsArePng, L"its pixels are a PNG picture", L"其像素是一幅 PNG 图像"},
    {Msg::PixelsAreCmyk, L"its pixels are CMYK", L"其像素为 CMYK"},
    {Msg::Os2Huffman, L"it is compressed with OS/2's Huffman coding", L"它采用 OS/2 的 Huffman 编码压缩"},
    {Msg::Os2Rle24, L"it is compressed with OS/2's RLE24 coding", L"它采用 OS/2 的 RLE24 编码压缩"},
    {Msg::NoBmSignature, L"It does not start with \"BM\".", L"它不以“BM”开头。"},
    {Msg::EndsInsideHeaders, L"The file ends inside its headers.", L"文件在其文件头之内就结束了。"},
    {Msg::HeaderSizeNotABitmaps, L"Its header size ({1} bytes) is not one of a bitmap's.",
     L"其文件头大小（{1} 字节）不是位图的文件头大小。"},
    {Msg::ColourPlanesNotOne, L"It has {1} colour planes; a bitmap has 1.", L"它有 {1} 个颜色平面；位图只有 1 个。"},
    {Msg::CompressionNotWithBits, L"Its compression ({1}) does not go with its {2} bits per pixel.",
     L"其压缩方式（{1}）与其每像素 {2} 位不符。"},
    {Msg::CompressionNotABitmaps, L"Its compression ({1}) is not one of a bitmap's.", L"其压缩方式（{1}）不是位图的压缩方式。"},
    {Msg::BitsPerPixelNotABitmaps, L"Its {1} bits per pixel are not a bitmap's.", L"其每像素 {1} 位不是位图的位数。"},
    {Msg::WidthNegative, L"Its width is negative ({1}).", L"其宽度为负数（{1}）。"},
    {Msg::HeightNegative, L"Its height is negative ({1}).", L"其高度为负数（{1}）。"},
    {Msg::WidthZero, L"Its width is 0.", L"其宽度为 0。"},
    {Msg::HeightZero, L"Its height is 0.", L"其高度为 0。"},
    {Msg::CompressedTopDown, L"It is compressed and top-down, which a bitmap cannot be.",
     L"它既经过压缩又自上而下存储，位图不能如此。"},
    {Msg::ResolutionNotAPictures, L"Its resolution ({1} x {2} pixels per metre) is not a picture's.",
     L"其分辨率（每米 {1} x {2} 像素）不是图像的分辨率。"},
    {Msg::BitFieldsUnusable, L"Its bit fields overlap, have gaps or reach past its pixels.",
     L"其位域相互重叠、不连续或超出了像素的位数。"},
    {Msg::ColourTablePastEnd, L"Its colour table of {1} colours runs past the end of the file.",
     L"其 {1} 种颜色的颜色表超出了文件末尾。"},
    {Msg::PixelDataOutsideFile, L"Its pixel data starts outside the file.", L"其像素数据的起点在文件之外。"},
    {Msg::PixelDataInsideHeaders, L"Its pixel data starts inside its headers.", L"其像素数据的起点在文件头之内。"},
    {Msg::DeclaresMorePixelData, L"It declares {1} bytes of pixel data, more than the file holds.",
     L"它声明有 {1} 字节的像素数据，超过了文件所含的数据。"},
    {Msg::EndsInsidePixelData, L"The file ends inside its pixel data.", L"文件在其像素数据之内就结束了。"},
    {Msg::EndsInsideMask, L"The file ends inside its transparency mask.", L"文件在其透明遮罩之内就结束了。"},
    {Msg::RowsPastRightEdge, L"Its compressed rows run past the picture's right edge.", L"其压缩的行超出了图像的右边缘。"},
    {Msg::RowsMovePastEdge, L"Its compressed rows move past the picture's edge.", L"其压缩的行移出了图像的边缘。"},
    {Msg::NoIconDirectory, L"It does not start with an icon's directory.", L"它不以图标的目录开头。"},
    {Msg::ListsNoPictures, L"It lists no pictures.", L"其中没有列出任何图像。"},
    {Msg::EndsInsideDirectory, L"The file ends inside its directory.", L"文件在其目录之内就结束了。"},
    {Msg::DeclaresLargerFile, L"It declares a file size of {1} bytes, but the file has {2}.",
     L"它声明的文件大小为 {1} 字节，但文件只有 {2} 字节。"},

    // The PNG and TIFF readers' reasons
    {Msg::NoPngSignature, L"It does not start with the PNG signature.", L"它不以 PNG 签名开头。"},
    {Msg::NoPngHeaderFirst, L"It does not start with its header.", L"它不以其文件头开头。"},
    {Msg::TiffCompression, L"its compression ({1})", L"其压缩方式（{1}）"},
    {Msg::TiffKindOfPixels, L"its kind of pixels ({1})", L"其像素格式（{1}）"},
    {Msg::FloatingPointSamples, L"its samples are floating-point numbers", L"其采样为浮点数"},
    {Msg::SignedOrComplexSamples, L"its samples are signed or complex numbers", L"其采样为有符号数或复数"},
    {Msg::StripsOrTilesTooLarge, L"its strips or tiles of {1} MB (at most {2} MB)", L"其条带或图块大小为 {1} MB（最多 {2} MB）"},
    {Msg::NoTiffSize, L"Its data is damaged (no ImageWidth or ImageLength).", L"数据已损坏（没有 ImageWidth 或 ImageLength）。"},

    // The WebP and GIF readers' reasons
    {Msg::NoGifSignature, L"It does not start with \"GIF87a\" or \"GIF89a\".", L"它不以“GIF87a”或“GIF89a”开头。"},
    {Msg::GifCodeSizeNotValid, L"Its LZW code size {1} is not valid (2 to 8).", L"其 LZW 编码长度 {1} 无效（应为 2 到 8）。"},
    {Msg::HoldsNoPictureSentence, L"It holds no picture.", L"其中没有图像。"},
    {Msg::FirstFrameHasNoPixels, L"Its first frame has no pixels.", L"其第一帧没有像素。"},
    {Msg::UnreadFeature, L"It uses a feature this program does not read.", L"它使用了本程序不能读取的功能。"},
    {Msg::AnimationHasNoFrame, L"Its animation has no frame.", L"其动画没有帧。"},
    {Msg::FirstFrameOutsideCanvas, L"Its first frame lies outside its canvas.", L"其第一帧超出了画布。"},
    {Msg::FirstFrameOutsideCanvasAt, L"Its first frame ({1} x {2} at {3}, {4}) lies outside its canvas of {5} x {6} pixels.",
     L"其第一帧（{1} x {2}，位于 {3}, {4}）超出了 {5} x {6} 像素的画布。"},
    {Msg::WebpLosslessTooLarge,
     L"The picture file \"{1}\" is a lossless or transparent WebP picture of {2} x {3} pixels; pictures of that kind "
     L"are read up to 80 million pixels",
     L"图像文件“{1}”是一幅 {2} x {3} 像素的无损或透明 WebP 图像；此类图像最多读取 8000 万像素"},

    // The HEIC reader's reasons
    {Msg::HeicSizesBeyondReach, L"Its sizes are beyond what this program reads.", L"其尺寸超出了本程序能读取的范围。"},
    {Msg::HeicGridTooManyTiles, L"Its grid has {1} tiles (at most {2}).", L"其网格有 {1} 个图块（最多 {2} 个）。"},
    {Msg::HeicGridSizeDiffers, L"Its grid of {1} x {2} pixels differs from its declared size of {3} x {4} pixels.",
     L"其网格为 {1} x {2} 像素，与其声明的 {3} x {4} 像素不符。"},
    {Msg::HeicTooLarge,
     L"The picture file \"{1}\" is a HEIC picture of {2} x {3} pixels; pictures of that kind are read up to 64 million "
     L"pixels",
     L"图像文件“{1}”是一幅 {2} x {3} 像素的 HEIC 图像；此类图像最多读取 6400 万像素"},
    {Msg::AvifTooLarge,
     L"The picture file \"{1}\" is an AVIF picture of {2} x {3} pixels; pictures of that kind are read up to 64 "
     L"million pixels",
     L"图像文件“{1}”是一幅 {2} x {3} 像素的 AVIF 图像；此类图像最多读取 6400 万像素"},
    {Msg::HeicTooComplex,
     L"The picture file \"{1}\" is a HEIC picture of too many tiles or too complex for this program",
     L"图像文件“{1}”是一幅图块太多或太复杂的 HEIC 图像，超出了本程序能读取的范围"},
    {Msg::AvifTooComplex,
     L"The picture file \"{1}\" is an AVIF picture of too many tiles or too complex for this program",
     L"图像文件“{1}”是一幅图块太多或太复杂的 AVIF 图像，超出了本程序能读取的范围"},

    // The JPEG XL reader's reasons
    {Msg::JxlLossyTooLarge,
     L"The picture file \"{1}\" is a lossy JPEG XL picture of {2} x {3} pixels in {4} channels; pictures of that kind "
     L"are read up to 150 million samples (50 million pixels in three channels)",
     L"图像文件“{1}”是一幅 {2} x {3} 像素、{4} 个通道的有损 JPEG XL 图像；此类图像最多读取 1.5 亿个样本（三通道 5000 万像素）"},
    {Msg::JxlLosslessTooLarge,
     L"The picture file \"{1}\" is a lossless JPEG XL picture of {2} x {3} pixels in {4} channels; pictures of that "
     L"kind are read up to 100 million samples (33 million pixels in three channels)",
     L"图像文件“{1}”是一幅 {2} x {3} 像素、{4} 个通道的无损 JPEG XL 图像；此类图像最多读取 1 亿个样本（三通道 3300 万像素）"},

    // Drawing and windows
    {Msg::CannotDrawText, L"Cannot draw text: {1} failed. {2}", L"无法绘制文字：{1} 失败。{2}"},
    {Msg::CannotRegisterWindowClass, L"Cannot register window class: {1}", L"无法注册窗口类：{1}"},
    {Msg::CannotCreateWindow, L"Cannot create window: {1}", L"无法创建窗口：{1}"},
    {Msg::CannotCreateControl, L"Cannot create {1}: {2}", L"无法创建 {1}：{2}"},
    {Msg::UnexpectedError, L"Unexpected error", L"意外错误"},
    {Msg::UnexpectedErrorSaying, L"Unexpected error ({1})", L"意外错误（{1}）"},

    // The clipboard
    {Msg::ClipboardHoldsNoPicture, L"The clipboard holds no picture", L"剪贴板中没有图像"},
    {Msg::ClipboardNotOpened, L"The clipboard cannot be opened. {1}", L"无法打开剪贴板。{1}"},
    {Msg::ClipboardPictureNotValid, L"The picture on the clipboard is not valid", L"剪贴板中的图像无效"},
    {Msg::ClipboardPictureNeedsTooMuchMemory,
     L"The picture on the clipboard needs more than {1} MB of memory to be read, more than the picture decoder may use",
     L"读取剪贴板中的图像需要超过 {1} MB 的内存，超出了图像解码器可用的范围"},

    // The layouts and a set's description (pipeline/layout.h)
    {Msg::LayoutWall, L"photo wall", L"照片墙"},
    {Msg::LayoutNine, L"nine-grid", L"朋友圈九宫格"},
    {Msg::WallPreviewCaption, L"Photo wall preview", L"照片墙预览"},
    {Msg::NinePreviewCaption, L"Nine-grid preview", L"九宫格预览"},
    {Msg::SetDescribedFiles, L" ({1})", L"（{1}）"},
    {Msg::SetDescribedScaled, L" ({1}, {2}x{3})", L"（{1} {2}x{3}）"},
    {Msg::SetDescribedFilesScaled, L" ({1}, {2}, {3}x{4})", L"（{1}，{2} {3}x{4}）"},
    {Msg::SetDescribedNine, L" (nine-grid {1}, {2}x{3} tiles)", L"（九宫格，{1} {2}x{3}）"},
    {Msg::JpegFiles, L"JPEG files", L"JPEG 文件"},
    {Msg::StandardJpegFiles, L"standard JPEG files", L"标准 JPEG 文件"},

    // The batch tool
    {Msg::BatchFailed, L"[{1}{2}] {3} failed: {4}", L"[{1}{2}] {3} 失败：{4}"},
    {Msg::BatchMade, L"[{1}{2}] {3} \u2192 {4}", L"[{1}{2}] {3} \u2192 {4}"},
    {Msg::BatchMadeDescribed, L"[{1}{2}] {3} \u2192 {4}{5}", L"[{1}{2}] {3} \u2192 {4}{5}"},
    {Msg::ScaleX1, L"x1", L"标准"},
    {Msg::ScaleX2, L"x2", L"高清"},
    {Msg::ScaleX3, L"x3", L"超清"},
    {Msg::BatchStretched, L"[{1}{2}] {3} is {4}x{5}, stretched to {6}x{7}", L"[{1}{2}] {3} 为 {4}x{5}，已拉伸为 {6}x{7}"},
    {Msg::BatchSummary, L"Made {1}, failed {2}, {3} s", L"完成 {1} 个，失败 {2} 个，用时 {3} 秒"},
    {Msg::NoMemoryForPicture, L"Not enough memory for this picture", L"内存不足，无法处理此图像"},
    {Msg::StoppedOnPicture, L"the program stopped on this picture (exception {1})", L"程序在处理此图像时停止（异常 {1}）"},
    {Msg::UnexpectedFailureStoppedPicture, L"an unexpected failure stopped this picture", L"一个意外的故障中止了此图像的处理"},
    {Msg::StoppedByException, L"stopped by exception {1}", L"因异常 {1} 而停止"},
    {Msg::SameNameInRun, L"picture {1} of this run has the same name; its set in \"{2}\" is kept",
     L"本次运行的第 {1} 张图像与它同名；“{2}”中保留的是那张图像的成品"},
    {Msg::TryHelp, L"Try '{1} --help'.", L"用“{1} --help”查看用法。"},
    {Msg::OutGivenTwice, L"--out is given twice", L"--out 给出了两次"},
    {Msg::OutNeedsFolder, L"--out needs a folder", L"--out 需要一个文件夹"},
    {Msg::FitNeedsValue, L"--fit needs squash or crop", L"--fit 只能是 squash 或 crop"},
    {Msg::FormatNeedsValue, L"--format needs bmp or jpeg", L"--format 只能是 bmp 或 jpeg"},
    {Msg::ScaleNeedsValue, L"--scale needs 1, 2 or 3", L"--scale 只能是 1、2 或 3"},
    {Msg::LayoutNeedsValue, L"--layout needs wall or nine", L"--layout 只能是 wall 或 nine"},
    {Msg::UnknownOption, L"unknown option {1}", L"未知选项 {1}"},
    {Msg::NoPicturesGiven, L"no pictures given", L"没有给出图像"},
    {Msg::ListNeedsFile, L"--list needs a file", L"--list 需要一个文件"},
    {Msg::NoPictureMatches, L"No picture matches \"{1}\"", L"没有与“{1}”相符的图像"},
    {Msg::FolderHoldsNoPicture, L"The folder \"{1}\" holds no picture", L"文件夹“{1}”中没有图像"},
    {Msg::OthersNotOpened, L"Opened \"{1}\", the first of the pictures dropped (a folder's in name order); pictures not opened: {2}",
     L"已打开拖入的图像中的第一张“{1}”（文件夹里的按名称排序），其余 {2} 张没有打开"},
    {Msg::CannotReadFolder, L"Cannot read folder \"{1}\". {2}", L"无法读取文件夹“{1}”。{2}"},
    {Msg::CannotReadList, L"Cannot read the list \"{1}\". {2}", L"无法读取清单“{1}”。{2}"},
    {Msg::ListTooLong, L"The list \"{1}\" is longer than {2} MB", L"清单“{1}”超过 {2} MB"},
    {Msg::ListInEncoding, L"The list \"{1}\" is in {2}, which this program does not read; save it as UTF-8 or UTF-16",
     L"清单“{1}”的编码是 {2}，本程序不能读取；请将它另存为 UTF-8 或 UTF-16"},
    {Msg::ListLineHoldsNul, L"Line {1} of the list \"{2}\" holds a NUL character, which no file name has",
     L"清单“{2}”的第 {1} 行含有 NUL 字符，文件名中不会有这个字符"},
    {Msg::ListLineTooLong, L"Line {1} of the list \"{2}\" is longer than {3} characters, which no file name is",
     L"清单“{2}”的第 {1} 行超过 {3} 个字符，没有这么长的文件名"},
    {Msg::StandardInput, L"standard input", L"标准输入"},
    {Msg::ProgramSays, L"{1}: {2}", L"{1}：{2}"},

    // The update check's HTTP client; nothing of it reaches the user, whom the check never bothers
    {Msg::Http, L"HTTP: {1}", L"HTTP：{1}"},
    {Msg::HttpServerNotFound, L"cannot find the server \"{1}\". {2}", L"找不到服务器“{1}”。{2}"},
    {Msg::HttpCannotConnect, L"cannot connect to \"{1}:{2}\". {3}", L"无法连接到“{1}:{2}”。{3}"},
    {Msg::HttpCannotSend, L"cannot send the request. {1}", L"无法发送请求。{1}"},
    {Msg::HttpConnectionBroke, L"the connection broke. {1}", L"连接中断。{1}"},
    {Msg::HttpSocketsNotStarted, L"cannot start Windows Sockets. {1}", L"无法启动 Windows Sockets。{1}"},
    {Msg::HttpUnknownCharacterSet, L"the answer names the unknown character set \"{1}\".", L"答复指定了未知的字符集“{1}”。"},
    {Msg::HttpNotUsAscii, L"the answer is not valid us-ascii text.", L"答复不是有效的 us-ascii 文本。"},
    {Msg::HttpNotValidText, L"the answer is not valid text in its character set.", L"答复不是其字符集中的有效文本。"},
    {Msg::HttpTooLong, L"{1} too long.", L"{1}太长。"},
    {Msg::HttpMalformed, L"{1} malformed.", L"{1}格式错误。"},
    {Msg::HttpEndsInside, L"the answer ends inside {1}.", L"答复在{1}中途结束。"},
    {Msg::HttpChunkSizeLine, L"a chunk size line is", L"分块大小行"},
    {Msg::HttpChunkEnd, L"the end of a chunk is", L"分块的结尾"},
    {Msg::HttpTrailer, L"the trailer is", L"尾部标头"},
    {Msg::HttpStatusLineAndHeaders, L"the status line and headers are", L"状态行和标头"},
    {Msg::HttpBodyCutShort, L"the answer's body is cut short.", L"答复的正文不完整。"},
    {Msg::HttpBodyTooLong, L"the answer's body is too long.", L"答复的正文太长。"},
    {Msg::HttpStatusLineMalformed, L"the answer's status line is malformed.", L"答复的状态行格式错误。"},
    {Msg::HttpHeaderMalformed, L"the answer has a malformed header.", L"答复中有格式错误的标头。"},
    {Msg::HttpContentLengthNotALength, L"the answer's Content-Length \"{1}\" is not a length.",
     L"答复的 Content-Length“{1}”不是长度。"},
    {Msg::HttpTwoLengths, L"the answer declares two different lengths.", L"答复声明了两个不同的长度。"},
    {Msg::HttpChunkSizeMalformed, L"the answer has a malformed chunk size.", L"答复中的分块大小格式错误。"},
    {Msg::HttpChunkLongerThanSize, L"a chunk is longer than its size.", L"分块比其声明的大小长。"},
    {Msg::HttpAddressOrPathMalformed, L"the server's address or the path is malformed.", L"服务器地址或路径格式错误。"},
    {Msg::HttpStatus, L"the server answered with status {1}.", L"服务器以状态 {1} 答复。"},
    {Msg::HttpBodyEncoded, L"the answer's body is encoded as \"{1}\".", L"答复的正文以“{1}”编码。"},
    {Msg::HttpTransferCodingNotSupported, L"the answer's transfer coding is not supported.", L"不支持答复的传输编码。"},
    {Msg::HttpLengthAndChunks, L"the answer declares both a length and chunks.", L"答复同时声明了长度和分块。"},
};

// The parts {1} to {N} of a wording: N, or -1 when a brace is not a part's ({1}, {2}, ... with no gap, each once).
constexpr int wording_parts(std::wstring_view wording) {
  unsigned seen = 0;  // bit n - 1: {n} is there
  int highest = 0;
  for (std::size_t i = 0; i < wording.size(); ++i) {
    // The closing brace of a valid part is skipped below, so one met here has no opening brace. A
    // wording therefore cannot show a literal brace.
    if (wording[i] == L'}') return -1;
    if (wording[i] != L'{') continue;
    int number = 0;
    std::size_t j = i + 1;
    // Stops after the second digit of a large number, so a long run of digits cannot overflow:
    // "{12}" ends with 12 and is refused for being over 9, "{123}" because a 3 stands where the
    // brace should be.
    while (j < wording.size() && wording[j] >= L'0' && wording[j] <= L'9' && number < 10)
      number = number * 10 + (wording[j++] - L'0');
    // In order: no digit ("{}" or "{x}"), the wording ends before the brace ("{1"), another
    // character follows the digits ("{1x}"), or the number is outside 1 to 9. The length test has
    // to come before wording[j] is read.
    if (j == i + 1 || j >= wording.size() || wording[j] != L'}' || number < 1 || number > 9) return -1;
    // A second {1} finds bit 0 already set.
    if (seen & (1u << (number - 1))) return -1;
    seen |= 1u << (number - 1);
    if (number > highest) highest = number;
    // Moves to the closing brace, and the loop's ++i then steps over it, so the test for a stray
    // brace never sees it.
    i = j;
  }
  // Without gaps the lowest bits up to the highest part are all set. "{2}: {1}" gives seen 3 and
  // highest 2, and 3 equals 4 - 1, so the answer is 2. "{1} {3}" gives seen 5 against 7, so -1. A
  // wording without parts gives 0 against 0 and the answer 0.
  return seen == (1u << highest) - 1 ? highest : -1;
}

// How many parts the message takes.
constexpr int part_count(Msg id) { return wording_parts(kMessages[static_cast<std::size_t>(id)].english); }

}  // namespace tessary
