#include "platform/device/GstCamera.h"

#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::device {

namespace {

// How often a start waiting for the first picture looks whether it was cancelled or timed out.
constexpr GstClockTime kFirstFrameWait = 50 * GST_MSECOND;

bool initialised(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* e = nullptr;
        if (!gst_init_check(nullptr, nullptr, &e)) {
            failure = std::string("GStreamer cannot start: ") + (e ? e->message : "unknown error");
            if (e) g_error_free(e);
        }
    });
    error = failure;
    return failure.empty();
}

// The error a pipeline reported: the element, its message and the last line of the details
// (the system error, where there is one).
std::string errorText(GstMessage* message) {
    GError* e = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &e, &debug);
    // The element by its kind: the names GStreamer gives change from one pipeline to the next.
    std::string text = "the pipeline";
    if (GstObject* src = GST_MESSAGE_SRC(message); src && GST_IS_ELEMENT(src)) {
        if (GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(src)))
            text = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    }
    text += ": ";
    text += e ? e->message : "unknown error";
    if (debug) {
        std::string details(debug);
        if (auto cut = details.find_last_of('\n'); cut != std::string::npos) details.erase(0, cut + 1);
        if (!details.empty()) text += " (" + details + ")";
    }
    if (e) g_error_free(e);
    g_free(debug);
    return text;
}

// Why the pipeline stopped, from its bus: an error, the end of its stream, or nothing yet.
std::optional<std::string> busFailure(GstBus* bus) {
    GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (!m) return std::nullopt;
    std::string text = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR ? errorText(m) : "the stream ended before a picture";
    gst_message_unref(m);
    return text;
}

std::optional<image::Image> toImage(GstSample* sample) {
    GstVideoInfo info;
    gst_video_info_init(&info);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA)
        return std::nullopt;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return std::nullopt;
    image::Image out;
    out.width = GST_VIDEO_FRAME_WIDTH(&frame);
    out.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const std::size_t row = std::size_t(out.width) * 4;
    out.rgba.resize(row * std::size_t(out.height));
    const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < out.height; ++y) std::memcpy(out.rgba.data() + row * y, src + std::ptrdiff_t(stride) * y, row);
    gst_video_frame_unmap(&frame);
    return out;
}

// The pipeline's V4L2 sources (each with a reference the caller drops).
std::vector<GstElement*> v4l2Sources(GstElement* pipeline) {
    std::vector<GstElement*> sources;
    if (!pipeline || !GST_IS_BIN(pipeline)) return sources;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "v4l2src") == 0)
            sources.push_back(GST_ELEMENT(gst_object_ref(element)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return sources;
}

// The open device of the pipeline's V4L2 source when it has a flash to use as a torch, or -1.
int torchControl(GstElement* pipeline) {
    int fd = -1;
    for (GstElement* source : v4l2Sources(pipeline)) {
        if (fd < 0) g_object_get(source, "device-fd", &fd, nullptr);
        gst_object_unref(source);
    }
    if (fd < 0) return -1;
    v4l2_queryctrl query{};
    query.id = V4L2_CID_FLASH_LED_MODE;
    return ::ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED) ? fd : -1;
}

// Whether `path` is a V4L2 device that captures video. Opening the node and asking what it is
// does not start the camera.
bool isCaptureDevice(const char* path) {
    int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability caps{};
    bool capture = false;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
        const std::uint32_t what = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        capture = what & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
    }
    ::close(fd);
    return capture;
}

}  // namespace

struct GstCamera::Running {
    GstElement* pipeline = nullptr;
    GstAppSink* sink = nullptr;
    GstBus* bus = nullptr;

    ~Running() {
        if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
        if (bus) gst_object_unref(bus);
        if (sink) gst_object_unref(sink);
        if (pipeline) gst_object_unref(pipeline);
    }
};

GstCamera::GstCamera(std::string pipeline, std::string device)
    : description_(std::move(pipeline)), device_(std::move(device)) {}

GstCamera::~GstCamera() { stop(); }

std::unique_ptr<GstCamera::Running> GstCamera::build(std::string& error) const {
    if (!initialised(error)) return nullptr;
    const std::string quoted = "the pipeline \"" + description_ + "\"";
    GError* parseError = nullptr;
    GstElement* element = gst_parse_launch(description_.c_str(), &parseError);
    auto run = std::make_unique<Running>();
    run->pipeline = element;
    if (parseError) {
        error = quoted + " cannot be built: " + parseError->message;
        g_error_free(parseError);
        return nullptr;
    }
    GstElement* sink = element && GST_IS_BIN(element) ? gst_bin_get_by_name(GST_BIN(element), "sink") : nullptr;
    if (!sink || !GST_IS_APP_SINK(sink)) {
        if (sink) gst_object_unref(sink);
        error = quoted + " does not end in an appsink named \"sink\"";
        return nullptr;
    }
    run->sink = GST_APP_SINK(sink);
    // The chosen device goes to the property itself: it is never read as pipeline text.
    if (!device_.empty()) {
        auto sources = v4l2Sources(element);
        if (sources.empty()) {
            error = quoted + " has no v4l2src for the device " + device_;
            return nullptr;
        }
        for (GstElement* source : sources) {
            g_object_set(source, "device", device_.c_str(), nullptr);
            gst_object_unref(source);
        }
    }
    return run;
}

bool GstCamera::isPresent() {
    {
        std::lock_guard lock(mutex_);
        if (running_) return true;
    }
    std::string error;
    auto run = build(error);
    if (!run) return false;
    bool present = true;
    for (GstElement* source : v4l2Sources(run->pipeline)) {
        gchar* device = nullptr;
        g_object_get(source, "device", &device, nullptr);
        present = present && device && isCaptureDevice(device);
        g_free(device);
        gst_object_unref(source);
    }
    return present;
}

bool GstCamera::start(std::string& error) {
    std::uint64_t epoch;
    std::unique_ptr<Running> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(running_);
        latest_.reset();
        fresh_ = false;
        epoch = ++epoch_;
    }
    old.reset();
    auto cancelled = [&] {
        std::lock_guard lock(mutex_);
        return epoch_ != epoch;
    };
    const std::string quoted = "the pipeline \"" + description_ + "\"";
    auto run = build(error);
    if (!run) return false;
    // Frames in RGBA, only the newest one kept: the reader takes what is in view when it reads.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    gst_app_sink_set_caps(run->sink, caps);
    gst_caps_unref(caps);
    gst_app_sink_set_max_buffers(run->sink, 1);
    gst_app_sink_set_drop(run->sink, TRUE);
    run->bus = gst_element_get_bus(run->pipeline);
    if (gst_element_set_state(run->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = quoted + " does not start: " + busFailure(run->bus).value_or("no reason given");
        return false;
    }
    // The clock knows what the start waits for, so a test's virtual clock can be moved to it.
    const auto clock = Clock::shared();
    const Instant deadline = clock->now() + kFirstFrameTimeout;
    struct Deadline {
        Clock& clock;
        Clock::DeadlineId id;
        ~Deadline() { clock.removeDeadline(id); }
    } waitingUntil{*clock, clock->addDeadline(deadline)};
    while (true) {
        if (cancelled()) {
            error = quoted + " was stopped before its first picture";
            return false;
        }
        if (GstSample* sample = gst_app_sink_try_pull_sample(run->sink, kFirstFrameWait)) {
            auto frame = toImage(sample);
            gst_sample_unref(sample);
            if (!frame) {
                error = quoted + " delivers frames that are not RGBA video";
                return false;
            }
            std::lock_guard lock(mutex_);
            if (epoch_ != epoch) {
                error = quoted + " was stopped before its first picture";
                return false;  // `run` goes after the lock
            }
            latest_ = std::move(frame);
            fresh_ = true;
            running_ = std::move(run);
            return true;
        }
        if (auto failure = busFailure(run->bus)) {
            error = quoted + " stopped: " + *failure;
            return false;
        }
        if (clock->now() >= deadline) {
            error = quoted + " delivered no picture within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFirstFrameTimeout).count()) + " s";
            return false;
        }
    }
}

void GstCamera::cancelStart() {
    std::lock_guard lock(mutex_);
    ++epoch_;
}

void GstCamera::stop() {
    std::unique_ptr<Running> old;
    {
        std::lock_guard lock(mutex_);
        ++epoch_;
        old = std::move(running_);
        latest_.reset();
        fresh_ = false;
    }
    // The pipeline winds down outside the lock: frames may be asked for meanwhile.
}

bool GstCamera::pullLocked() {
    if (!running_) return false;
    bool got = false;
    while (GstSample* sample = gst_app_sink_try_pull_sample(running_->sink, 0)) {
        if (auto frame = toImage(sample)) {
            latest_ = std::move(frame);
            fresh_ = got = true;
        }
        gst_sample_unref(sample);
    }
    return got;
}

std::optional<image::Image> GstCamera::nextFrame() {
    std::lock_guard lock(mutex_);
    pullLocked();
    if (!fresh_) return std::nullopt;
    fresh_ = false;
    return latest_;
}

std::optional<image::Image> GstCamera::latestFrame() {
    std::lock_guard lock(mutex_);
    pullLocked();
    return latest_;
}

bool GstCamera::hasTorch() {
    std::lock_guard lock(mutex_);
    return running_ && torchControl(running_->pipeline) >= 0;
}

bool GstCamera::setTorch(bool on) {
    std::lock_guard lock(mutex_);
    int fd = running_ ? torchControl(running_->pipeline) : -1;
    if (fd < 0) return false;
    v4l2_control control{};
    control.id = V4L2_CID_FLASH_LED_MODE;
    control.value = on ? V4L2_FLASH_LED_MODE_TORCH : V4L2_FLASH_LED_MODE_NONE;
    return ::ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
}

bool installCameraBackend(const CameraSettings& settings, std::string& error) {
    if (settings.backend == "simulated") {
        Camera::installBackend(nullptr);
        return true;
    }
    if (settings.backend == "gstreamer") {
        // GStreamer reads its plugin registry (which may take seconds after plugins changed) here,
        // at start-up, rather than when a screen first asks whether there is a camera. A failure
        // is told when a screen starts the camera.
        std::string later;
        initialised(later);
        Camera::installBackend(std::make_shared<GstCamera>(
            settings.pipeline.empty() ? GstCamera::kDefaultPipeline : settings.pipeline, settings.device));
        return true;
    }
    error = "unknown camera backend \"" + settings.backend + "\" (simulated or gstreamer)";
    return false;
}

}  // namespace platform::device
