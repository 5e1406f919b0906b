#pragma once

#include <dlib/array2d.h>
#include <dlib/geometry/rectangle.h>

#include <vector>

// dlib's frontal face detector, with the faces it finds, in its order. dlib
// computes the features of every level of its picture pyramid before it
// scans the first (some 7 MB for an enlarged 800-pixel photo, one set per
// analysis running at once); this scans each level as soon as its features
// are made and lets them go before the next, so one level's features are
// held at a time. Safe to call from several threads at once.
namespace DetectorCaras {

// `gris` is let go as soon as the second level is made from it: an enlarged
// photo is the largest level (2 MB for 800 pixels doubled). `entrePasos`, when
// given, is called before each level's features and each filter's scan of
// them (a few milliseconds of work each), holding nothing.
// A level with more rows of features than `desde` (the two largest of an
// enlarged photo) has them made and scanned in bands of at most `filas`
// rows, split evenly (with the window's rows of the band before): the same
// faces, with the same scores, in the same order. Each band costs the rows
// of cells it shares with the next, so the smaller levels go whole.
struct Bandas
{
    long filas = 75;
    long desde = 110;
};
// `confianzas`, when given, gets each face's score, as dlib's detector
// gives it.
std::vector<dlib::rectangle> detectar(dlib::array2d<unsigned char> &&gris, void (*entrePasos)() = nullptr,
                                      Bandas bandas = {}, std::vector<double> *confianzas = nullptr);

}
