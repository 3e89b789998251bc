#include "core/platform/media/media_audio_recorder.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Voice notes are AAC in MPEG-4: a Qt Multimedia without that encoder must
// fail here rather than at the counter. The FFmpeg backend is the one that
// has it on Debian; start-up selects it the same way.
TEST(MediaAudioRecorderTest, ThisBuildEncodesAacInMpeg4) {
  EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
  EXPECT_TRUE(MediaAudioRecorder::canEncodeVoiceNotes());
}

}  // namespace
}  // namespace tallimor
