#pragma once

#include <QString>

// A small file system of its own (tmpfs) mounted on a folder while it lives,
// as a nearly full disk: only where the test may mount one (root, or a
// container that allows it); elsewhere `montado()` is false and the test
// skips.
class DiscoPequeno
{
public:
    // `opciones` as tmpfs takes them: "size=16m", "size=16m,nr_inodes=2".
    DiscoPequeno(const QString &carpeta, const QString &opciones);
    ~DiscoPequeno();
    DiscoPequeno(const DiscoPequeno &) = delete;
    DiscoPequeno &operator=(const DiscoPequeno &) = delete;

    bool montado() const { return hecho; }
    QString porQueNo() const { return motivo; }

    // Fills the disk with a file of its own (in the mount's root, so put
    // what the test works on in a folder below it) until `libres` bytes are
    // left free. False when it already has less.
    bool dejarLibres(qint64 libres);

private:
    QString carpeta;
    QString motivo;
    bool hecho = false;
};
