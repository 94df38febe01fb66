#include "host/recorders/video/video_recorder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "host/output/escape_controls.hpp"
#include "host/output/output_file.hpp"
#include "host/output/progress_line.hpp"
#include "host/picture/palette.hpp"
#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/picture/yuv_converter.hpp"
#include "host/recorders/video/video_interface.hpp"
#include "system/files.hpp"
#include "system/library_messages.hpp"
#include "system/thread_priority.hpp"
#include "system/thread_signals.hpp"

namespace dotsphere::host {

namespace {

struct FormatTraits {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  bool scaled;
  std::initializer_list<std::pair<const char*, const char*>> encoderOptions;
  std::initializer_list<std::pair<const char*, const char*>> muxerOptions;
};

// The picture is mostly black with small grey dots, which both lossy encoders find cheap; these
// settings keep the whole run to seconds on one core without visible loss. VP9 looks no frames
// ahead: its look-ahead would hold 25 whole frames more for no gain on these pictures. Its
// tools for screen content suit flat colours with sharp edges: at 1600x1200 they halve the
// file and gain 3.5 dB, at a fifth more time (cpu-used 7 rather than 8 buys the last 0.07 MB).
const FormatTraits& Traits(VideoFormat format) {
  static const FormatTraits mp4{"mp4",
                                "libx264",
                                AV_PIX_FMT_YUV420P,
                                true,
                                {{"preset", "ultrafast"}, {"x264-params", "cabac=1"}, {"crf", "23"}},
                                {{"movflags", "+faststart"}}};
  static const FormatTraits webm{"webm",
                                 "libvpx-vp9",
                                 AV_PIX_FMT_YUV420P,
                                 true,
                                 {{"deadline", "realtime"},
                                  {"cpu-used", "7"},
                                  {"tune-content", "screen"},
                                  {"row-mt", "1"},
                                  {"lag-in-frames", "0"},
                                  {"crf", "34"},
                                  {"b", "0"}},
                                 {}};
  static const FormatTraits ffv1{
      "matroska", "ffv1", AV_PIX_FMT_BGR0, false, {{"level", "3"}, {"g", "1"}, {"slicecrc", "1"}}, {}};
  switch (format) {
    case VideoFormat::Mp4:
      return mp4;
    case VideoFormat::WebM:
      return webm;
    case VideoFormat::Ffv1:
      break;
  }
  return ffv1;
}

// FFmpeg's messages are not shown (the program prints one line of its own on a failure), but
// the last error is kept, as the reason when the result code alone says little; so is what an
// encoder prints by itself (LibraryMessages).
std::mutex logMutex;
std::string lastLogged;

void KeepLastError(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  std::array<char, 512> line{};
  int prefix = 0;
  av_log_format_line2(nullptr, level, format, arguments, line.data(), static_cast<int>(line.size()), &prefix);
  std::string text(line.data());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return;
  const std::lock_guard lock(logMutex);
  // An indented line goes on from the one before (libvpx's "Additional information").
  if (start > 0 && !lastLogged.empty())
    lastLogged += " (" + text.substr(start) + ")";
  else
    lastLogged = text.substr(start);
}

// FFmpeg's words for a result code alone.
std::string ErrorText(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

AVRational ToAv(Rational value) {
  const Rational bounded = BoundedFraction(value, INT_MAX);
  return {static_cast<int>(bounded.num), static_cast<int>(bounded.den)};
}

using Frame = std::array<std::uint8_t, platform::ScreenBytes>;

// What the encoder's thread spends on each frame beyond encoding it: nothing, but in the module
// the tests build to see the show keep its pace ahead of an encoder slower than the show.
#ifndef DOTSPHERE_ENCODER_EXTRA_MILLISECONDS
#define DOTSPHERE_ENCODER_EXTRA_MILLISECONDS 0
#endif
constexpr auto ExtraEncodingTime = std::chrono::milliseconds(DOTSPHERE_ENCODER_EXTRA_MILLISECONDS);

// Busy, as an encoder is: it takes the processor rather than lending it.
void WorkFor(std::chrono::steady_clock::duration length) {
  if (length <= std::chrono::steady_clock::duration::zero()) return;
  const auto end = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Each of x264's threads encodes a frame of its own and holds its pictures (about 5 bytes a
// pixel), so their number is bounded for memory, not only by the processors there are: beyond
// this few, more threads barely shorten a recording.
constexpr int MostEncoderThreads = 8;

}  // namespace

struct VideoRecorder::Encoder {
  Encoder(VideoFormat format, const RecordingSettings& settings);
  ~Encoder() { Abandon(); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void Prepare(const RecordingSettings& settings);
  void Queue(platform::FramePixels frame);
  void Finish();
  void Abandon() noexcept;
  [[noreturn]] void Fail(const std::string& reason);

  // On the encoder's thread.
  void Work();
  std::string Start();  // why the encoder could not start; empty when it did
  void Convert(const Frame& frame);
  int Encode(AVFrame* frame);

  void StopWorker() noexcept;
  void Release() noexcept;
  // The reason for a failed FFmpeg call, in the library's own words when the code says little.
  std::string Reason(int code) const;
  void KeepWorkerError(int code) noexcept;  // with the mutex held

  const FormatTraits& traits;
  OutputFile file;
  ProgressLine progress;
  int frames;
  VideoSize size;

  // From before the encoder starts threads until after they are gone.
  std::optional<platform::LibraryMessages> libraryMessages;
  AVFormatContext* muxer = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;  // what the encoder gets
  AVPacket* packet = nullptr;
  AVDictionary* encoderOptions = nullptr;  // until the encoder has taken them
  std::string comment;
  SharpScaler scaler;
  WindowLayout layout;
  std::vector<std::uint32_t> scaled;  // the sharp upscale in 0xAARRGGBB, before conversion
  YuvConverter converter;

  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;     // the worker: a frame, the end, or stop
  std::condition_variable advance;  // the program's thread: a frame encoded, or the worker done
  std::deque<Frame> waiting;
  int queued = 0;
  std::atomic<int> encoded = 0;
  bool ending = false;
  bool stopping = false;
  bool workerDone = false;
  std::string workerError;
  bool open = false;
};

VideoRecorder::Encoder::Encoder(VideoFormat format, const RecordingSettings& settings)
    : traits(Traits(format)),
      file(settings.path, "cannot record to " + settings.path.string(), NamedBy::User),
      progress(settings.showProgress, settings.path.filename().string(), settings.frames, settings.showWhatIsLeft),
      frames(settings.frames),
      size(traits.scaled ? settings.size.value_or(DefaultVideoSize)
                         : VideoSize{platform::ScreenWidth, platform::ScreenHeight}) {
  try {
    libraryMessages.emplace();
    const platform::LibraryMessages::KeptOnThisThread kept;
    Prepare(settings);
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
  } catch (...) {
    Release();
    throw;
  }
}

void VideoRecorder::Encoder::KeepWorkerError(int code) noexcept {
  try {
    workerError = Reason(code);
  } catch (const std::bad_alloc&) {
    workerError = "out of memory";  // short enough to need no allocation
  }
}

std::string VideoRecorder::Encoder::Reason(int code) const {
  if (code == AVERROR(EINVAL) || code == AVERROR(ENOMEM) || code == AVERROR_EXTERNAL || code == AVERROR_BUG ||
      code == AVERROR_INVALIDDATA) {
    // What the encoder printed itself comes first: it is the cause that FFmpeg's word follows.
    if (libraryMessages) {
      std::string printed = libraryMessages->LastLine();
      if (!printed.empty()) return printed;
    }
    const std::lock_guard lock(logMutex);
    if (!lastLogged.empty()) return lastLogged;
  }
  return ErrorText(code);
}

void VideoRecorder::Encoder::Prepare(const RecordingSettings& settings) {
  av_log_set_callback(KeepLastError);
  const AVCodec* encoder = avcodec_find_encoder_by_name(traits.encoder);
  if (encoder == nullptr) Fail(std::string("this FFmpeg has no ") + traits.encoder + " encoder");
  // FFmpeg opens the temporary by name, as it reads it back to move the index to the front.
  platform::CloseFile(file.TakeDescriptor());
  const std::string url = "file:" + file.TemporaryPath();
  int result = avformat_alloc_output_context2(&muxer, nullptr, traits.muxer, url.c_str());
  if (result < 0) Fail(Reason(result));

  // No random identifiers (Matroska's segment UID): the same run gives the same file.
  muxer->flags |= AVFMT_FLAG_BITEXACT;
  codec = avcodec_alloc_context3(encoder);
  stream = avformat_new_stream(muxer, nullptr);
  picture = av_frame_alloc();
  packet = av_packet_alloc();
  if (codec == nullptr || stream == nullptr || picture == nullptr || packet == nullptr) Fail("out of memory");

  const AVRational rate = ToAv(settings.rate);
  codec->width = size.width;
  codec->height = size.height;
  codec->pix_fmt = traits.pixels;
  codec->time_base = av_inv_q(rate);
  codec->framerate = rate;
  // A scaled picture has its 4:3 built in; the 320x200 one states its pixels' 5:6.
  codec->sample_aspect_ratio = traits.scaled ? AVRational{1, 1} : AVRational{5, 6};
  codec->thread_count = std::min(av_cpu_count(), MostEncoderThreads);
  if (traits.scaled) {
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_IEC61966_2_1;
  } else {
    codec->color_range = AVCOL_RANGE_JPEG;
    codec->colorspace = AVCOL_SPC_RGB;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_IEC61966_2_1;
  }
  if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  for (const auto& [key, value] : traits.encoderOptions) av_dict_set(&encoderOptions, key, value, 0);
  comment = settings.comment;
  result = avio_open2(&muxer->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
  if (result < 0) Fail(Reason(result));

  try {
    const platform::SignalsHeldOff heldOff;
    worker = std::thread([this] { Work(); });
  } catch (const std::system_error& error) {
    Fail("the encoder's thread did not start: " + error.code().message());
  }
  open = true;
}

// Opening an encoder for a big picture takes a good part of a second (VP9 sets up hundreds of
// megabytes), which the show does not wait for: the frames it hands on meanwhile are queued as
// the later ones are. Opened from the thread that gives way to the show, the encoder's own
// threads give way too where the system passes that on.
std::string VideoRecorder::Encoder::Start() {
  errno = 0;
  int result = avcodec_open2(codec, codec->codec, &encoderOptions);
  const int systemError = errno;
  av_dict_free(&encoderOptions);
  if (result < 0) {
    // x264 says nothing when it cannot start its threads, and FFmpeg then only that it failed;
    // the system's own word for the call that failed is the cause.
    std::string reason = Reason(result);
    if (systemError == ENOMEM && reason == ErrorText(result)) reason = "out of memory";
    return std::string("the encoder ") + traits.encoder + " did not start: " + reason;
  }
  result = avcodec_parameters_from_context(stream->codecpar, codec);
  if (result < 0) return Reason(result);
  stream->time_base = codec->time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->r_frame_rate = codec->framerate;
  stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  av_dict_set(&muxer->metadata, "comment", comment.c_str(), 0);

  AVDictionary* options = nullptr;
  for (const auto& [key, value] : traits.muxerOptions) av_dict_set(&options, key, value, 0);
  result = avformat_write_header(muxer, &options);
  av_dict_free(&options);
  if (result < 0) return Reason(result);

  picture->format = codec->pix_fmt;
  picture->width = size.width;
  picture->height = size.height;
  if (av_frame_get_buffer(picture, 0) < 0) return "out of memory";
  if (traits.scaled) {
    layout = LayoutPicture(size.width, size.height, Aspect::Original);
    scaler.Configure(layout);
    // Black around the picture when the size is not 4:3; the picture itself is redrawn whole.
    const Rgb8 black = DefaultColour(0);
    scaled.assign(static_cast<std::size_t>(size.width) * size.height,
                  0xFF000000u | (std::uint32_t{black.red} << 16) | (std::uint32_t{black.green} << 8) | black.blue);
  }
  return {};
}

void VideoRecorder::Encoder::Queue(platform::FramePixels frame) {
  if (!open || queued >= frames) return;
  std::string failure;
  {
    const std::lock_guard lock(mutex);
    failure = workerError;
    if (failure.empty()) {
      try {
        Frame& copy = waiting.emplace_back();
        std::memcpy(copy.data(), frame.data(), copy.size());
        ++queued;
      } catch (const std::bad_alloc&) {
        failure = "out of memory";
      }
    }
  }
  if (!failure.empty()) Fail(failure);
  wake.notify_one();
  progress.Update(encoded);
}

void VideoRecorder::Encoder::Finish() {
  if (!open) return;
  open = false;
  {
    std::unique_lock lock(mutex);
    ending = true;
    wake.notify_one();
    while (!workerDone) {
      advance.wait_for(lock, std::chrono::milliseconds(100));
      lock.unlock();
      progress.UpdateLeft(encoded);
      lock.lock();
    }
  }
  worker.join();
  progress.Clear();
  if (!workerError.empty()) Fail(workerError);
  if (queued != frames) Fail("the run ended after " + std::to_string(queued) + " frames");
  const platform::LibraryMessages::KeptOnThisThread kept;
  int result = av_write_trailer(muxer);
  if (result < 0) Fail(Reason(result));
  if (muxer->pb->error < 0) Fail(Reason(muxer->pb->error));
  result = avio_closep(&muxer->pb);
  if (result < 0) Fail(Reason(result));
  Release();
  file.Commit();
}

// Behind the show: a watched run keeps its pace, and what the encoder has not done by the end
// it finishes after it.
void VideoRecorder::Encoder::Work() {
  platform::GiveWayToTheShow();
  std::string failure;
  try {
    failure = Start();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  std::unique_lock lock(mutex);
  if (!failure.empty()) {
    workerError = std::move(failure);
    workerDone = true;
    advance.notify_one();
    return;
  }
  for (;;) {
    wake.wait(lock, [this] { return stopping || ending || !waiting.empty(); });
    if (stopping) break;
    if (waiting.empty()) {
      lock.unlock();
      const int result = Encode(nullptr);  // drains the encoder's delayed frames
      lock.lock();
      if (result < 0) KeepWorkerError(result);
      break;
    }
    const Frame& frame = waiting.front();
    lock.unlock();
    Convert(frame);  // the deque keeps its front in place while the program's thread appends
    const int result = Encode(picture);
    WorkFor(ExtraEncodingTime);
    lock.lock();
    waiting.pop_front();
    if (result < 0) {
      KeepWorkerError(result);
      break;
    }
    ++encoded;
    advance.notify_one();
  }
  workerDone = true;
  advance.notify_one();
}

void VideoRecorder::Encoder::Convert(const Frame& frame) {
  const int made = av_frame_make_writable(picture);
  (void)made;  // a failure to get a fresh buffer shows as the encoder's error next
  picture->pts = encoded;
  if (traits.scaled) {
    std::uint32_t* origin =
        scaled.data() + static_cast<std::ptrdiff_t>(layout.picture.y) * size.width + layout.picture.x;
    scaler.Render(platform::FramePixels(frame.data(), platform::ScreenBytes), origin, size.width);
    converter.Convert(scaled.data(), size.width, size.width, size.height,
                      {picture->data[0], picture->data[1], picture->data[2], picture->linesize[0], picture->linesize[1],
                       picture->linesize[2]});
    return;
  }
  for (int y = 0; y < platform::ScreenHeight; ++y) {
    std::uint8_t* out = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
    const std::uint8_t* in = frame.data() + platform::RowOffset(y);
    for (int x = 0; x < platform::ScreenWidth; ++x) {
      const Rgb8 c = DefaultColour(in[x]);
      *out++ = c.blue;
      *out++ = c.green;
      *out++ = c.red;
      *out++ = 0;
    }
  }
}

int VideoRecorder::Encoder::Encode(AVFrame* frame) {
  int result = avcodec_send_frame(codec, frame);
  if (result < 0) return result;
  for (;;) {
    result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return result;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    result = av_interleaved_write_frame(muxer, packet);
    if (result < 0) return result;
    if (muxer->pb->error < 0) return muxer->pb->error;
  }
}

void VideoRecorder::Encoder::StopWorker() noexcept {
  if (!worker.joinable()) return;
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_one();
  worker.join();
}

void VideoRecorder::Encoder::Release() noexcept {
  StopWorker();
  {
    const platform::LibraryMessages::KeptOnThisThread kept;
    if (muxer != nullptr && muxer->pb != nullptr) avio_closep(&muxer->pb);
    avformat_free_context(muxer);
    muxer = nullptr;
    avcodec_free_context(&codec);
    av_frame_free(&picture);
    av_packet_free(&packet);
    av_dict_free(&encoderOptions);
  }
  libraryMessages.reset();
}

void VideoRecorder::Encoder::Abandon() noexcept {
  open = false;
  progress.Clear();
  Release();
  file.Abandon();
}

void VideoRecorder::Encoder::Fail(const std::string& reason) {
  open = false;
  progress.Clear();
  Release();
  file.Fail(reason);
}

VideoRecorder::VideoRecorder(VideoFormat format, const RecordingSettings& settings)
    : encoder_(std::make_unique<Encoder>(format, settings)) {}

VideoRecorder::~VideoRecorder() = default;

void VideoRecorder::Observe(int, platform::FramePixels frame) { encoder_->Queue(frame); }

void VideoRecorder::Finish() { encoder_->Finish(); }

void VideoRecorder::Abandon() noexcept { encoder_->Abandon(); }

}  // namespace dotsphere::host

extern "C" {

const dotsphere::host::VideoInterfaceText dotsphere_video_abi = [] {
  dotsphere::host::VideoInterfaceText text{};
  std::copy(dotsphere::host::VideoInterface.begin(), dotsphere::host::VideoInterface.end(), text.begin());
  return text;
}();

dotsphere::platform::FrameObserver* dotsphere_open_video_recorder(const char* programInterface,
                                                                  dotsphere::host::VideoFormat format,
                                                                  const dotsphere::host::RecordingSettings& settings) {
  using dotsphere::host::VideoInterface;
  // The settings are not read before the check: a program built otherwise may lay them out
  // differently.
  const std::string_view theirs =
      programInterface != nullptr ? dotsphere::host::StatedInterface(programInterface) : std::string_view{};
  if (theirs != VideoInterface)
    throw dotsphere::platform::HostError(
        "the video recorder was built as " + std::string(VideoInterface) + ", the program as " +
        (theirs.empty() ? std::string("another") : dotsphere::host::EscapeControls(theirs)));
  return new dotsphere::host::VideoRecorder(format, settings);
}

}  // extern "C"
