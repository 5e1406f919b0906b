// The records of chats kept on disk: the one a count or a search keeps of
// the chats it has seen between starts, and the one each chats folder keeps
// of the files a reading wrote there, read by the readings and, for its
// times, by the search.
#include "Fichero.h"

#include "backupdata/RegistroDeEscritos.h"
#include "ui/RegistroDeChats.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    RegistroDeChats registro;
    const bool cargado = registro.cargar(comoFichero(datos, largo));
    if (!cargado && registro.tamano() != 0)
        __builtin_trap();

    // As a folder's record: what the search takes of it agrees with what a
    // reading takes, file by file, and nothing where a reading takes none.
    const QString lugar = QStringLiteral("iPhone/Mis datos/Mensajes");
    const QByteArrayView bytes(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const auto leido = RegistroDeEscritos::leer(bytes, lugar);
    const QString carpeta = carpetaVacia();
    QFile f(carpeta + QLatin1Char('/') + RegistroDeEscritos::kNombre);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), bytes.size()) != bytes.size())
        __builtin_trap();
    f.close();
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        __builtin_trap();
    const RegistroDeEscritos::Testigos testigos = RegistroDeEscritos::testigos(fd, lugar);
    ::close(fd);
    if (!leido) {
        if (!testigos.vacios())
            __builtin_trap();
        return 0;
    }
    for (auto e = leido->cbegin(); e != leido->cend(); ++e) {
        struct stat comoEsta {};
        comoEsta.st_mode = S_IFREG | 0600;
        comoEsta.st_size = off_t(e->tamano);
        if (e->modificadoUtf8)
            comoEsta.st_mtim = *e->modificadoUtf8;
        if (testigos.utf8(e.key().toUtf8(), comoEsta) != e->modificadoUtf8.has_value())
            __builtin_trap();
    }
    return 0;
}
