#pragma once

#include <QString>

// A small exFAT disk mounted on a folder through its FUSE driver
// (exfat-fuse) while it lives, as the USB disks people carry are: the driver
// numbers the files anew at each mount, in the order they are looked up,
// and keeps their times to the second. Only where the test may mount one
// (root, a loop device, the driver installed); elsewhere `montado()` is
// false and the test skips.
class DiscoExfat
{
public:
    DiscoExfat(const QString &carpeta, qint64 bytes = 32 * 1024 * 1024);
    ~DiscoExfat();
    DiscoExfat(const DiscoExfat &) = delete;
    DiscoExfat &operator=(const DiscoExfat &) = delete;

    bool montado() const { return hecho; }
    QString porQueNo() const { return motivo; }

    // Unmounted and mounted again, as a disk taken out and put back.
    bool remontar();

private:
    bool montar();
    void desmontar();

    QString carpeta;
    QString imagen;
    QString dispositivo;
    QString motivo;
    bool hecho = false;
};
