#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

// The whole tree of processes of one child the runner starts. The child leads
// a session (and process group) of its own, and carries a mark in its
// environment that whatever it starts inherits: so the run can be ended at
// once, grandchildren included, and its processes told from a stranger's that
// took a freed pid. A run started while a work folder is held for the
// children (CarpetaDeTrabajo::ParaSusHijos) is written down in that folder,
// with the application that started it: when the application was killed, the
// next cleaning ends what the run left running before it removes the folder.
//
// Lives as a child of its QProcess; ending it kills whatever of the run still
// lives.
class GrupoDeProcesos : public QObject
{
    Q_OBJECT
public:
    // Call once the child's environment is set and before it starts: marks
    // the environment, and has the child lead its own session.
    explicit GrupoDeProcesos(QProcess &hijo);
    ~GrupoDeProcesos() override;

    // Once the child started: its session goes into the held folders, and is
    // ended if this process exits while it runs.
    void arrancado();

    // Sends `senal` to every process of the run that still lives: the whole
    // group while its leader does, and anything else that carries the mark.
    // Gives whether any was reached: a child that has not yet taken its mark
    // and session (just forked) is not.
    bool senal(int senal);
    // Kills whatever of the run still lives; the run is done with.
    void acabar();

    // Ends what the runs written down in `carpeta` left running, when the
    // application that started them is gone, and waits (bounded) until
    // everything killed, and whatever may have been theirs and was already
    // dying, has ended: until then it may still hold the folder. A live
    // application's runs are left alone. Gives how many processes were killed.
    // Only the processes shown to be a run's are waited for, `esperaMs` at
    // most: a process that holds gigabytes takes a while to give them back
    // on a busy machine; one that takes longer is stuck in the kernel, and
    // its folder waits for a later cleaning.
    static int acabarRestos(const QString &carpeta, int esperaMs = kEsperaMs);
    static constexpr int kEsperaMs = 30000;

private:
    QByteArray marca;
    qint64 lider = 0;
    QByteArray inicioDelLider;
    QList<int> carpetas;   // the held folders, open until the child has started
    bool enCarpeta = false;   // works in a held folder: nothing of it may be left
    bool vivo = false;
};
