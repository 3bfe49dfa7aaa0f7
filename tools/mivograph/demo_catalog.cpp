// Each filter adds its demo pipelines here, after the inputs.
#include "demo_catalog.h"

namespace mivograph {

// Row order carries a dependency: the rows that read {DIR}/tone.wav work only after the first row
// has written it, so the input rows stay on top. In each row the output name repeats the last part
// of the sink's path, and the two must change together. The figures in the descriptions follow
// from the settings. For example, 90 frames at 30 fps last 3 s, and 500 ms of them is 15 frames.
// Keeping inputs 0, 1, 2 and then 4, 6 up to 88 gives 3 + 43 = 46 frames, and 2 + 88 × 2 gives
// 178.
const DemoStep kDemoSteps[] = {
    {nullptr, "tonesrc freq=440 rate=44100 channels=2 seconds=3 ! wavsink path={DIR}/tone.wav", "tone.wav",
     "the input: 3 s of a 440 Hz tone, 44.1 kHz stereo (aplay, or any player)"},
    {nullptr, "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! y4msink path={DIR}/pattern.y4m",
     "pattern.y4m", "the input: 3 s of the moving 640x480 YUY2 test pattern at 30 fps (ffplay, mpv or vlc)"},

    {"AudioResample", "filesrc path={DIR}/tone.wav ! AudioResample ! wavsink path={DIR}/resample_32k_mono.wav",
     "resample_32k_mono.wav", "tone.wav converted to the default 32 kHz mono, made from the left channel"},
    {"AudioResample",
     "filesrc path={DIR}/tone.wav ! AudioResample rate=48000 channels=2 ! wavsink "
     "path={DIR}/resample_48k_stereo.wav",
     "resample_48k_stereo.wav", "tone.wav converted to 48 kHz stereo"},

    {"BufferFilter",
     "filesrc path={DIR}/tone.wav ! BufferFilter buffers=8 skip=5 ! wavsink path={DIR}/buffer_skip5.wav",
     "buffer_skip5.wav",
     "tone.wav through 8 buffers and a delivery thread, the parser's first 5 blocks (200 ms) skipped"},

    {"TimeOffset", "filesrc path={DIR}/tone.wav ! TimeOffset offset=-100ms ! wavsink path={DIR}/timeoffset.wav",
     "timeoffset.wav",
     "tone.wav through the platform's WAVE Parser, 100 ms earlier: the first 100 ms (17640 bytes) are cut at "
     "zero"},
    {"TimeOffset", "wavsrc path={DIR}/tone.wav ! TimeOffset offset=-150ms ! rawsink log={DIR}/timeoffset_audio.csv",
     "timeoffset_audio.csv",
     "every sample's times and flags: the first block is emptied (preroll), the second cut to start at 0"},
    {"TimeOffset",
     "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! TimeOffset offset=-500ms ! "
     "y4msink path={DIR}/timeoffset.y4m",
     "timeoffset.y4m",
     "the pattern 500 ms earlier: the 15 frames before zero arrive empty (preroll) and are left out, so it "
     "starts at frame 15"},

    {"VideoFrameEater",
     "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! VideoFrameEater rate=25 ! "
     "y4msink path={DIR}/frameeater_25fps.y4m fps=25",
     "frameeater_25fps.y4m",
     "the pattern paced to 25 fps: 90 input frames, 76 output frames (every sixth frame dropped, once 1.1 "
     "periods ahead)"},
    {"VideoFrameEater",
     "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! VideoFrameEater rate=60 compensate=1 ! "
     "y4msink path={DIR}/frameeater_60fps.y4m fps=60",
     "frameeater_60fps.y4m",
     "the pattern paced to 60 fps: 90 input frames, 178 output frames (frames 0 and 1 once, then every frame "
     "twice)"},

    {"VideoBufferFilter",
     "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! VideoBufferFilter buffers=4 copy=1 ! "
     "y4msink path={DIR}/videobuffer.y4m",
     "videobuffer.y4m",
     "the pattern as 320x240 YV12 at 15 fps, luma median-filtered: 46 frames (input 0, 1, 2, then every "
     "second one)"},

    // Both filters into one file, a branch each, as a camera and a microphone are recorded.
    {"VideoBufferFilter",
     "testvideosrc format=YUY2 width=640 height=480 fps=30 count=90 ! VideoBufferFilter buffers=4 copy=1 ! mux.  "
     "tonesrc freq=440 rate=44100 channels=2 seconds=3 ! AudioResample ! mux.  avisink name=mux "
     "path={DIR}/recording.avi",
     "recording.avi",
     "the pattern through the video buffer filter (320x240 YV12, 15 fps, 46 frames) and the tone through the "
     "audio resample filter (32 kHz mono), 3 s in one AVI file (ffplay, mpv, vlc or any player)"},
};

// The division has to stand in this file, below the table: the header declares the array without a
// bound, so sizeof cannot be applied to it elsewhere, and other files need this count to know
// where the rows end. It follows the table by itself: the twelve rows above give 12, and one more
// row gives 13 with no edit here. The header's extern declaration also matters, since a
// namespace-scope const would otherwise be local to this file.
const int kDemoStepCount = sizeof kDemoSteps / sizeof kDemoSteps[0];

}  // namespace mivograph
