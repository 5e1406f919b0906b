// The first search of a start as bench_busqueda measures it, in a process of
// its own: the search page opens (the photo index starts being read), the
// word is typed at 80 ms a key, Return, and the search runs as the page asks
// for it. A program of the search alone, as grep is of grep alone: it links
// what the search takes (Qt Core), not the window's libraries, which a
// person's first search never loads (the application has long started).
// Arguments: the word, "Mis datos", the photo index (or ""), the
// application's cache, and how many hits of each group carry their extract.
// It prints the processor time from the page's opening (µs), the clock from
// Return (µs), the hits, the pages first touched, and the system's part of
// that processor time (µs), and ends there, as grep ends once it has told:
// the hits are left to the system, as the page keeps a person's.

#include "backupdata/search/BuscadorGlobal.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr int kPorTecla = 80;   // ms between two keys of someone who types fast

qint64 microsegundos(const timeval &t)
{
    return qint64(t.tv_sec) * 1000000 + t.tv_usec;
}

}

int main(int argc, char **argv)
{
    // As the application allocates.
    Memoria::devolverBloquesGrandes();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    const QString &consulta = args.at(1);
    Entorno::ponerCache(args.at(4));
    if (qEnvironmentVariableIsSet("BENCH_AYUDANTES"))
        BuscadorGlobal::ponerAyudantes(qEnvironmentVariableIntValue("BENCH_AYUDANTES"));
    auto uso = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u;
    };
    const rusage antes = uso();
    BuscadorGlobal::leerIndiceAntes(args.at(3));
    QThread::msleep(kPorTecla * (consulta.size() + 1));
    QElapsedTimer reloj;
    reloj.start();
    const auto r = BuscadorGlobal::buscarEn(consulta, args.at(2), args.at(3), nullptr, args.at(5).toLongLong());
    const qint64 clock = reloj.nsecsElapsed() / 1000;
    const rusage despues = uso();
    const qint64 sistema = microsegundos(despues.ru_stime) - microsegundos(antes.ru_stime);
    std::printf("%lld %lld %lld %lld %lld\n",
                static_cast<long long>(microsegundos(despues.ru_utime) - microsegundos(antes.ru_utime) + sistema),
                static_cast<long long>(clock), static_cast<long long>(r.size()),
                static_cast<long long>(despues.ru_minflt + despues.ru_majflt - antes.ru_minflt - antes.ru_majflt),
                static_cast<long long>(sistema));
    // The search is done and told: the process ends here, as grep's does,
    // the system taking back all its memory at once. Returning would first
    // hand back each hit's strings, the record of the chats and the
    // application one block at a time, and wait for the idle pool threads
    // to end: work of this program's teardown, which a person's search,
    // whose hits the page keeps, never does.
    std::fflush(stdout);
    std::_Exit(0);
}
