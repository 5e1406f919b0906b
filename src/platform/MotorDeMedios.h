#pragma once

// Qt Multimedia's back-end for this run. Debian's GStreamer set decodes
// nothing an iPhone records (HEVC and H.264 video, AAC sound) without plug-ins
// it does not ship; Qt's FFmpeg back-end, which comes with the same Qt
// package, decodes them all. A back-end the person named in QT_MEDIA_BACKEND
// stays. Call before the first player, recorder, camera or device list of the
// run: Qt reads the choice once, when it first needs a back-end.
namespace MotorDeMedios {

void elegir();

}
