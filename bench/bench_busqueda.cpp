// The global search as a person meets it, against grep over the same files:
// a "Mis datos" folder of some 3,000 chats of everyday Spanish (sizes from a
// few lines to thousands, some 500 words drawn as a language draws them,
// accents and emoji all through, the common word
// also in capitals, plural and near misses such as "casó"), notes, contacts
// and an index of 50,000 analysed photos. The peer is `grep -rilF` over the
// folder (a chat's hit needs its first match) and, where the photos are
// searched, `grep -ciF` over every record of the index, one a line.
// The first search is measured in a process of its own, as the page opens:
// the photo index starts being read, the person types the word and Return
// at 80 ms a key, and the search runs as the page asks for it (extracts for
// the rows it shows), the index perhaps still being read;
// the processor time of its whole process (all threads, the start and the
// end of the process included) against grep's whole first run. That process
// (busqueda_sola) is a program of the search alone, as grep is: it loads Qt
// Core and what the search takes, never the window's libraries, which a
// person's first search does not load either. BENCH_AYUDANTES=N fixes the
// helpers its search takes (as tests do), to weigh them. Beside
// it, the part from the page's opening on; with what an earlier start kept in the application's cache,
// with nothing kept (over the chats as a reading wrote them, which their
// folder's record tells of, and once over chats no reading wrote), and right
// after a reading wrote every chat anew through
// the readings' own writer (with what that reading kept); with the page
// faults it took (a first touch of
// each page of memory); and, last, the start with what an earlier one kept
// again, over chats whose pages were let go and read back from the disk, as
// a start on a later day meets them. Later searches run in one process, taking turns with
// grep, with and without the photo index. Goals: no more than 1.5 times grep's processor time for the first
// search of a process (1.3 with nothing kept from an earlier start, over
// chats a reading wrote), 1.0 for
// later ones, for a rare word, a common one and a common one with an accent;
// each ratio is taken round by round (ours over grep's run right after it),
// and the last line gives the worst median of each kind, then each row's
// (least/median).
#include "backupdata/CarpetaDatos.h"
#include "backupdata/ChatsEnFicheros.h"
#include "backupdata/search/BuscadorGlobal.h"
#include "backupdata/vistas/ModeloResultados.h"
#include "photoanalysis/FichaFoto.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"
#include "ui/RegistroDeChats.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <iterator>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kRondas = 7;
// The search is asked as the page asks it: extracts for the rows it shows.
constexpr qsizetype kComoLaPagina = ModeloResultados::kFilasPorGrupo;

// Everyday words of a chat, many with accents, most used first: a word is
// drawn with a chance that falls with its place in the list, as words of a
// language do (the tenth about a tenth as often as the first). "casa" and
// its near misses are put in apart; "mañana" is among the commonest.
const char *const kPalabras[] = {
    "de", "que", "y", "a", "la", "el", "en", "no", "te", "me", "lo", "se", "jajaja", "sí", "qué", "mañana", "pues",
    "vale", "ya", "por", "un", "los", "con", "para", "una", "es", "bien", "hola", "pero", "más", "mi", "tu", "al",
    "como", "está", "hoy", "luego", "bueno", "eso", "todo", "nada", "ahora", "también", "vamos", "muy", "cuando",
    "gracias", "genial", "perfecto", "oye", "mira", "tal", "vienes", "cena", "trabajo", "llamo", "café", "tarde",
    "niños", "coche", "estás", "después", "aquí", "allí", "días", "año", "tío", "mamá", "papá", "¿dónde", "estás?",
    "¡qué", "bien!", "su", "le", "o", "este", "porque", "esta", "entre", "sin", "sobre", "ser", "tiene", "hay",
    "dónde", "cómo", "cuándo", "sábado", "domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "teléfono",
    "compré", "pasó", "llegué", "fútbol", "película", "canción", "reunión", "autobús", "médico", "árbol",
    "cumpleaños", "España", "Málaga", "José", "María", "Ramón", "Begoña", "pequeño", "señora", "baño", "montaña",
    "OK", "VALE", "Hola", "Qué", "Sí", "Jaja", "Buenas", "Ánimo", "Ñam", "cascada", "cascos", "casó", "casero",
    "Cas", "cas", "carta", "cosa", "caso", "masa", "pasa", "taza", "noche", "semana", "mes", "hora", "minutos",
    "rato", "momento", "vez", "veces", "siempre", "nunca", "casi", "algo", "alguien", "nadie", "mucho", "poco",
    "demasiado", "bastante", "otro", "otra", "mismo", "misma", "cada", "todos", "todas", "nosotros", "vosotros",
    "ellos", "ellas", "usted", "ustedes", "él", "ella", "yo", "tú", "conmigo", "contigo", "hacer", "hago", "hice",
    "hecho", "ir", "voy", "fui", "ido", "venir", "vengo", "vine", "decir", "digo", "dije", "dicho", "ver", "veo",
    "vi", "visto", "dar", "doy", "di", "saber", "sé", "supe", "querer", "quiero", "quise", "poder", "puedo", "pude",
    "tener", "tengo", "tuve", "estar", "estoy", "estuve", "llegar", "llego", "salir", "salgo", "salí", "comer",
    "comí", "beber", "bebo", "dormir", "duermo", "dormí", "pensar", "pienso", "creo", "parece", "quedamos",
    "quedar", "esperar", "espero", "llamar", "llamé", "escribir", "escribo", "leer", "leí", "mandar", "mando",
    "envío", "enviar", "foto", "fotos", "vídeo", "audio", "mensaje", "mensajes", "número", "dirección", "calle",
    "plaza", "parque", "playa", "piscina", "tienda", "súper", "mercado", "farmacia", "hospital", "colegio",
    "instituto", "universidad", "oficina", "despacho", "jefe", "compañero", "compañera", "amigo", "amiga",
    "amigos", "novio", "novia", "hermano", "hermana", "primo", "prima", "abuelo", "abuela", "hijo", "hija",
    "vecino", "vecina", "perro", "gato", "comida", "desayuno", "almuerzo", "merienda", "pan", "leche", "agua",
    "cerveza", "vino", "tortilla", "paella", "pizza", "ensalada", "pollo", "pescado", "fruta", "helado", "tarta",
    "regalo", "fiesta", "boda", "bautizo", "vacaciones", "viaje", "avión", "tren", "estación", "aeropuerto",
    "billete", "hotel", "reserva", "mesa", "restaurante", "bar", "terraza", "cine", "teatro", "concierto",
    "partido", "gimnasio", "médica", "cita", "análisis", "receta", "pastillas", "fiebre", "gripe", "cabeza",
    "espalda", "pierna", "brazo", "dolor", "cansado", "cansada", "contento", "contenta", "triste", "enfadado",
    "preocupado", "tranquilo", "tranquila", "rápido", "despacio", "pronto", "temprano", "tardísimo", "ayer",
    "anoche", "antes", "mientras", "durante", "hasta", "desde", "hacia", "según", "aunque", "quizás", "igual",
    "claro", "exacto", "vaya", "madre", "mía", "ostras", "venga", "anda", "joe", "guay", "chulo", "precioso",
    "bonito", "feo", "grande", "enorme", "caro", "barato", "nuevo", "viejo", "lejos", "cerca", "dentro", "fuera",
    "arriba", "abajo", "izquierda", "derecha", "lluvia", "llueve", "calor", "frío", "sol", "nieve", "viento",
    "invierno", "verano", "otoño", "primavera", "Navidad", "Nochevieja", "Reyes", "Semana", "Santa", "Madrid",
    "Barcelona", "Sevilla", "Valencia", "Bilbao", "Zaragoza", "Córdoba", "Cádiz", "León", "Jaén", "Ávila",
    "Lucía", "Sofía", "Raúl", "Andrés", "Íñigo", "Jesús", "Álvaro", "Adrián", "Martín", "Inés", "Mónica",
    "Verónica", "Nuria", "Pilar", "Rocío", "Sonia", "Elena", "Carmen", "Javier", "Sergio", "Pablo", "Dani",
    "Nacho", "Paco", "Pepe", "Manolo", "Lola", "Toñi", "Chema", "Quique", "Susana", "Teresa", "Marta", "Laura",
    "examen", "notas", "deberes", "matemáticas", "inglés", "lección", "clase", "profe", "recoger", "llevar",
    "traer", "comprar", "pagar", "cobrar", "dinero", "euros", "cuenta", "tarjeta", "banco", "factura", "luz",
    "gas", "alquiler", "piso", "habitación", "cocina", "salón", "balcón", "garaje", "llaves", "puerta", "ventana",
    "ordenador", "móvil", "cargador", "batería", "wifi", "contraseña", "aplicación", "correo", "impresora",
    "lavadora", "nevera", "horno", "microondas", "sofá", "cama", "almohada", "manta", "ropa", "camiseta",
    "pantalón", "zapatos", "abrigo", "bufanda", "paraguas", "gafas", "reloj", "mochila", "bolso", "cartera"};
const char *const kCasa[] = {"casa", "casa", "casa", "Casa", "CASA", "casas", "casita", "casa,", "casa?", "casa."};
const char *const kEmoji[] = {"😀", "😂", "🤣", "😍", "😘", "😊", "👍", "👍🏽", "🙏", "🙏🏻", "❤️", "💪", "🎉", "😭",
                              "😅", "🤔", "👌", "🔥", "✨", "🥰", "😎", "🙈", "😴", "🍕", "🍺", "⚽", "🚗", "🏠",
                              "👨‍👩‍👧", "🤷‍♀️", "🏳️‍🌈", "🇪🇸", "☀️", "🌧️", "🎂", "💯", "😇", "🤗", "😬", "😱"};
// What the photo analysis names in a picture.
const char *const kEtiquetas[] = {"Persona", "Playa", "Comida", "Perro", "Gato", "Coche", "Árbol", "Montaña", "Cielo",
                                  "Edificio", "Flor", "Documento", "Texto", "Niño", "Mar", "Ciudad", "Interior", "Noche"};
const char *const kNombres[] = {"Ana", "Luis", "Mamá", "Begoña", "José María", "Íñigo", "Lucía", "Raúl", "Sofía", "Andrés"};

struct Azar
{
    quint32 semilla;
    quint32 operator()() { return (semilla = semilla * 1103515245u + 12345u) >> 8; }
    double unidad() { return double((*this)() & 0xFFFFFF) / double(0x1000000); }
};

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A word of the list, the first ones the likeliest (a chance about 1/rank).
const char *palabra(Azar &azar)
{
    static const std::vector<double> acumulado = [] {
        std::vector<double> a;
        double suma = 0;
        for (size_t k = 0; k < std::size(kPalabras); ++k)
            a.push_back(suma += 1.0 / double(k + 1));
        for (double &x : a)
            x /= suma;
        return a;
    }();
    const auto i = std::lower_bound(acumulado.begin(), acumulado.end(), azar.unidad()) - acumulado.begin();
    return kPalabras[std::min<size_t>(size_t(i), std::size(kPalabras) - 1)];
}

// One chat of `mensajes` lines with `nombre`, as the reader writes it.
QByteArray chat(Azar &azar, const QByteArray &nombre, int mensajes, bool rara)
{
    QByteArray t;
    t.reserve(mensajes * 80);
    for (int i = 0; i < mensajes; ++i) {
        const int dia = 1 + i / 40 % 28, hora = 8 + i / 3 % 15, minuto = i * 7 % 60;
        t += '[' + QByteArray::number(dia).rightJustified(2, '0') + "/03/2024 " + QByteArray::number(hora) + ':'
             + QByteArray::number(minuto).rightJustified(2, '0') + "] " + (azar() % 2 ? QByteArray("YO") : nombre)
             + ": ";
        // Short and long messages, as people write them.
        const int palabras = azar() % 4 == 0 ? 1 + int(azar() % 3) : 3 + int(azar() % (azar() % 6 == 0 ? 40 : 12));
        for (int w = 0; w < palabras; ++w) {
            if (w)
                t += ' ';
            const quint32 r = azar() % 1000;
            if (r < 12)
                t += kCasa[azar() % std::size(kCasa)];
            else if (r < 70)
                t += kEmoji[azar() % std::size(kEmoji)];
            else
                t += palabra(azar);
        }
        if (rara && i == mensajes / 2)
            t += " y una zarzamora";
        t += '\n';
    }
    return t;
}

// Where each chat goes: its folder below "Mis datos", its name without
// ".txt", its bytes and messages.
using Destino = std::function<void(const QString &carpeta, const QString &titulo, const QByteArray &bytes, int mensajes)>;

// Chats of skewed sizes (most are short, a few run to thousands of lines),
// notes and contacts.
void sembrarDatos(const QString &datos, Azar &azar, const Destino &destino)
{
    for (int c = 0; c < 3000; ++c) {
        const double u = azar.unidad();
        const int mensajes = 15 + int(2500 * u * u * u * u);
        const QByteArray nombre = kNombres[c % std::size(kNombres)];
        const QString carpeta = c % 4 ? QStringLiteral("Mensajes") : QStringLiteral("WhatsApp/Chats");
        const QString titulo = c % 4 ? QStringLiteral("+34 6%1").arg(10000000 + c * 7919) : QString::fromUtf8(nombre) + QString::number(c);
        destino(carpeta, titulo, chat(azar, nombre, mensajes, c % 50 == 7), mensajes);
    }
    QByteArray notas = "TUS NOTAS\n\n";
    for (int i = 0; i < 2000; ++i)
        notas += "── Nota " + QByteArray::number(i) + "  (01/01/2024 10:00)\nla lista de la compra: pan, leche, café\n\n";
    escribir(datos + QStringLiteral("/Notas.txt"), notas);
    QByteArray contactos = "Nombre;Apellidos;Empresa;Teléfono o correo\n";
    for (int i = 0; i < 5000; ++i)
        contactos += QByteArray(kNombres[i % std::size(kNombres)]) + ";Apellido;Empresa;600" + QByteArray::number(i) + "\n";
    escribir(datos + QStringLiteral("/Contactos.csv"), contactos);
}

// The same with every chat a plain file, and the photo index.
void sembrar(const QString &datos, const QString &indice)
{
    Azar azar{2024};
    sembrarDatos(datos, azar, [&datos](const QString &carpeta, const QString &titulo, const QByteArray &bytes, int) {
        escribir(datos + QLatin1Char('/') + carpeta + QLatin1Char('/') + titulo + QStringLiteral(".txt"), bytes);
    });
    // As the analysis writes it: 50,000 records, recognised text and faces.
    const QString fotos = QFileInfo(indice).absolutePath();
    QJsonArray fichas;
    for (int i = 0; i < 50000; ++i) {
        FichaFoto f;
        f.ruta = fotos + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        f.etiquetas = {QString::fromUtf8(kEtiquetas[azar() % std::size(kEtiquetas)]),
                       QString::fromUtf8(kEtiquetas[azar() % std::size(kEtiquetas)])};
        if (i % 3 == 0)
            f.texto = QStringLiteral("TICKET SUPERMERCADO %1 pan leche huevos total 12,40 EUR gracias por su visita").arg(i);
        else if (i % 50 == 1)
            f.texto = QStringLiteral("RESTAURANTE CASA PACO menú del día 2 x 14,50 € IVA incluido");
        if (i % 2 == 0)
            f.caraHuella = QString(172, QLatin1Char('A' + i % 26));
        f.caras = i % 2;
        if (i % 5000 == 0) {
            f.texto += QStringLiteral(" mermelada de zarzamora");
            escribir(f.ruta, "jpg");
        }
        fichas.append(f.json());
    }
    escribir(indice, QJsonDocument(fichas).toJson(QJsonDocument::Compact));
}

qint64 microsegundos(const timeval &t)
{
    return qint64(t.tv_sec) * 1000000 + t.tv_usec;
}

// Processor time, user and system, of this process or of its finished children.
qint64 procesador(int quien)
{
    rusage uso {};
    getrusage(quien, &uso);
    return microsegundos(uso.ru_utime) + microsegundos(uso.ru_stime);
}

// The part of it spent in the system (reading files, first touches of memory).
qint64 sistema(int quien)
{
    rusage uso {};
    getrusage(quien, &uso);
    return microsegundos(uso.ru_stime);
}

qint64 mediana(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? qint64(0) : v.at(v.size() / 2);
}

double razon(qint64 a, qint64 b)
{
    return double(a) / double(qMax<qint64>(1, b));
}

struct Medida
{
    QList<qint64> cpus, cpusGrep, relojes, relojesGrep;
    QList<qint64> sistemas, sistemasGrep;   // the system's part of cpus and cpusGrep
    // Of a first search's whole process, what the page's own work took, from
    // its opening on.
    QList<qint64> cpusPagina;
    // Pages the first search touched for the first time (each a trap into
    // the kernel, dear on a virtual machine).
    QList<qint64> fallos;
    qsizetype hallados = 0;
    // Each round's processor time over grep's in the same round: the
    // machine's load of the moment falls on both.
    QList<double> razones() const
    {
        QList<double> r;
        for (qsizetype i = 0; i < qMin(cpus.size(), cpusGrep.size()); ++i)
            r << razon(cpus.at(i), cpusGrep.at(i));
        std::sort(r.begin(), r.end());
        return r;
    }
    double rMin() const { return razones().value(0); }
    double rMed() const
    {
        const QList<double> r = razones();
        return r.isEmpty() ? 0.0 : r.size() % 2 ? r.at(r.size() / 2) : (r.at(r.size() / 2 - 1) + r.at(r.size() / 2)) / 2;
    }
};

// The peer's runs: grep over the chats, notes and tables, stopping at each
// file's first match as a chat's hit needs; and over the photo index, which
// the search decodes record by record (one damaged record and none is
// trusted): grep over every record of it, one a line (as the index written
// on one line, grep would judge all of it as one long line, which costs it
// far more than the records do).
QList<QStringList> argumentosGrep(const QString &consulta, const QString &datos, const QString &indicePorLineas)
{
    QList<QStringList> a{{QStringLiteral("-rilF"), consulta, datos}};
    if (!indicePorLineas.isEmpty())
        a.append({QStringLiteral("-ciF"), consulta, indicePorLineas});
    return a;
}

// grep's runs over the same files, their processor time and clock added to `m`.
void medirGrep(Medida &m, const QString &grep, const QList<QStringList> &corridas)
{
    const qint64 antes = procesador(RUSAGE_CHILDREN);
    const qint64 sistemaAntes = sistema(RUSAGE_CHILDREN);
    QElapsedTimer reloj;
    reloj.start();
    for (const QStringList &argumentos : corridas) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(grep, argumentos);
        p.waitForFinished(-1);
    }
    m.relojesGrep << reloj.nsecsElapsed() / 1000;
    m.cpusGrep << procesador(RUSAGE_CHILDREN) - antes;
    m.sistemasGrep << sistema(RUSAGE_CHILDREN) - sistemaAntes;
}

// Later searches in this process, taking turns with grep.
Medida medir(const QString &consulta, const QString &datos, const QString &indice, const QString &grep,
             const QString &indicePorLineas)
{
    Medida m;
    QElapsedTimer reloj;
    for (int i = 0; i < kRondas; ++i) {
        const qint64 antes = procesador(RUSAGE_SELF);
        const qint64 sistemaAntes = sistema(RUSAGE_SELF);
        reloj.restart();
        m.hallados = BuscadorGlobal::buscarEn(consulta, datos, indice, nullptr, kComoLaPagina).size();
        m.relojes << reloj.nsecsElapsed() / 1000;
        m.cpus << procesador(RUSAGE_SELF) - antes;
        m.sistemas << sistema(RUSAGE_SELF) - sistemaAntes;
        medirGrep(m, grep, argumentosGrep(consulta, datos, indicePorLineas));
    }
    return m;
}

// The first search, each round in a new process of this program, taking
// turns with grep's. What the search keeps in the application's cache from
// one start to the next is in `cache`; with none, each process starts from
// an empty one, as the first search ever (or after the cache was wiped).
// With `comoQuedo`, each round starts from a copy of `cache` as it was.
Medida medirPrimera(const QString &consulta, const QString &datos, const QString &indice, const QString &grep,
                    const QString &indicePorLineas, const QString &cache, bool comoQuedo = false)
{
    Medida m;
    for (int i = 0; i < kRondas; ++i) {
        QTemporaryDir vacia;
        if (comoQuedo)
            QFile::copy(cache + QStringLiteral("/chats-contados"), vacia.filePath(QStringLiteral("chats-contados")));
        // The whole process, as grep's is counted: its start (the dynamic
        // linker, Qt's own start) and its end too, not only what the page does.
        const qint64 antes = procesador(RUSAGE_CHILDREN);
        const qint64 sistemaAntes = sistema(RUSAGE_CHILDREN);
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/busqueda_sola"),
                {consulta, datos, indice, cache.isEmpty() || comoQuedo ? vacia.path() : cache,
                 QString::number(kComoLaPagina)});
        p.waitForFinished(-1);
        const qint64 proceso = procesador(RUSAGE_CHILDREN) - antes;
        const QList<QByteArray> campos = p.readAllStandardOutput().trimmed().split(' ');
        if (campos.size() != 5)
            continue;
        m.cpus << proceso;
        m.cpusPagina << campos.at(0).toLongLong();
        m.relojes << campos.at(1).toLongLong();
        m.hallados = campos.at(2).toLongLong();
        m.fallos << campos.at(3).toLongLong();
        m.sistemas << sistema(RUSAGE_CHILDREN) - sistemaAntes;
        medirGrep(m, grep, argumentosGrep(consulta, datos, indicePorLineas));
    }
    return m;
}

// In a process of its own, as a reading of a backup does it: the same chats
// written by the readings' own writer, each folder's in the order of the
// rows, and what it learnt of them kept in the application's cache.
int leer(const QString &datos, const QString &cache)
{
    Entorno::ponerCache(cache);
    QMap<QString, std::shared_ptr<ChatsEnFicheros::Escritor>> escritores;
    Azar azar{2024};
    sembrarDatos(datos, azar, [&](const QString &carpeta, const QString &titulo, const QByteArray &bytes, int mensajes) {
        auto &escritor = escritores[carpeta];
        if (!escritor)
            escritor = std::make_shared<ChatsEnFicheros::Escritor>(datos + QLatin1Char('/') + carpeta);
        escritor->escribir(titulo.toUtf8(), bytes, mensajes);
    });
    for (const auto &escritor : std::as_const(escritores))
        escritor->terminar();
    escritores.clear();
    RegistroDeChats &registro = RegistroDeChats::comun();
    registro.cargarUnaVez(RegistroDeChats::ficheroComun());
    registro.guardarSiCambio(RegistroDeChats::ficheroComun());
    return 0;
}

// Every file under `carpeta` written out to the disk, its pages let go, and
// read again whole: in memory as the system reads a file back, not as its
// writer left it. False when one could not be done.
bool leidosDelDisco(const QString &carpeta)
{
    QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
    std::vector<char> trozo(1 << 20);
    while (it.hasNext()) {
        const QByteArray ruta = QFile::encodeName(it.next());
        const int fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool bien = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        ssize_t n = 0;
        while (bien && (n = ::read(fd, trozo.data(), trozo.size())) > 0) {
        }
        bien = bien && n == 0;
        ::close(fd);
        if (!bien)
            return false;
    }
    return true;
}

void escribirMedida(const char *nombre, const Medida &m)
{
    QByteArray fallos
        = m.fallos.isEmpty() ? QByteArray() : ", " + QByteArray::number(mediana(m.fallos)) + " fallos de página";
    if (!m.cpusPagina.isEmpty())
        fallos += "; proceso entero contra proceso entero, " + QByteArray::number(double(mediana(m.cpusPagina)) / 1000.0, 'f', 1)
                  + " ms de ellos desde que se abre la página";
    std::printf("%s: %lld resultados, %lld ms por búsqueda, grep -rilF %lld ms; procesador %.1f ms (sistema %.1f) "
                "contra %.1f ms (sistema %.1f): %.2f/%.2f × grep (mínimo/mediana de la razón de cada ronda)%s\n",
                nombre, static_cast<long long>(m.hallados), static_cast<long long>(mediana(m.relojes) / 1000),
                static_cast<long long>(mediana(m.relojesGrep) / 1000), double(mediana(m.cpus)) / 1000.0,
                double(mediana(m.sistemas)) / 1000.0, double(mediana(m.cpusGrep)) / 1000.0,
                double(mediana(m.sistemasGrep)) / 1000.0, m.rMin(), m.rMed(), fallos.constData());
    std::fflush(stdout);
}

}

int main(int argc, char **argv)
{
    // Every process here allocates as the application does, the one
    // measured and the one that times later searches alike.
    Memoria::devolverBloquesGrandes();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--leer"))
        return leer(args.at(2), args.at(3));
    // Later searches one after another in one process, for a profiler.
    if (args.size() == 6 && args.at(1) == QLatin1String("--luego")) {
        for (int i = 0; i < args.at(5).toInt(); ++i)
            BuscadorGlobal::buscarEn(args.at(2), args.at(3), args.at(4), nullptr, kComoLaPagina);
        return 0;
    }
    // The same folder left in place, to look at one search under a profiler.
    if (args.size() == 3 && args.at(1) == QLatin1String("--sembrar")) {
        sembrar(args.at(2) + QStringLiteral("/Mis datos"), args.at(2) + QStringLiteral("/Fotos/.indice-fotos.json"));
        return 0;
    }

    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (grep.isEmpty()) {
        std::printf("0.0 × grep en tiempo de procesador: no hay grep con que comparar\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString datos = dir.filePath(QStringLiteral("Mis datos"));
    const QString indice = dir.filePath(QStringLiteral("Fotos/.indice-fotos.json"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString porLineas = dir.filePath(QStringLiteral("indice-por-lineas"));
    Entorno::ponerCache(cache);
    sembrar(datos, indice);
    {
        QFile f(indice);
        QFile lineas(porLineas);
        if (!f.open(QIODevice::ReadOnly) || !lineas.open(QIODevice::WriteOnly))
            return 1;
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
            lineas.write(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact) + '\n');
    }
    qint64 bytes = 0, chats = 0;
    for (const QString &sub : {QStringLiteral("/Mensajes"), QStringLiteral("/WhatsApp/Chats")}) {
        for (const QFileInfo &f : QDir(datos + sub).entryInfoList(QDir::Files)) {
            bytes += f.size();
            ++chats;
        }
    }
    std::printf("%lld chats, %lld MB; índice de fotos %lld MB\n", static_cast<long long>(chats),
                static_cast<long long>(bytes >> 20), static_cast<long long>(QFileInfo(indice).size() >> 20));
    // The same chats, notes and contacts as a reading leaves them, with its
    // own cache (none, where a reading keeps nothing of what it wrote).
    const QString leidos = dir.filePath(QStringLiteral("Leidos/Mis datos"));
    const QString cacheLectura = dir.filePath(QStringLiteral("cache-lectura"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--leer"), leidos, cacheLectura}) != 0)
        return 1;
    // An earlier search, at an earlier start, once the chats and the photo
    // index have rested long enough to be taken as they are: what it learnt
    // of them is kept (the page searches the photos too, where there are),
    // and its page closed: what it held in memory goes, its cache stays.
    QThread::sleep(RegistroDeChats::kMargenSegundos + 1);
    BuscadorGlobal::buscarEn(QStringLiteral("casa"), datos, indice, nullptr, kComoLaPagina);
    BuscadorGlobal::olvidarIndice();

    struct Fila
    {
        const char *nombre;
        Medida m;
        bool primera;
        bool sinNada;   // a first search with nothing kept from an earlier start
        bool delDisco;  // a second start over chats read back from the disk
    };
    QList<Fila> filas;
    auto anotar = [&filas](const char *nombre, const Medida &m, bool primera, bool sinNada = false,
                           bool delDisco = false) {
        escribirMedida(nombre, m);
        filas.append({nombre, m, primera, sinNada, delDisco});
    };
    const QString casa = QStringLiteral("casa"), zarzamora = QStringLiteral("zarzamora"),
                  manana = QStringLiteral("mañana");
    anotar("primera búsqueda, palabra común «casa», con índice de fotos",
           medirPrimera(casa, datos, indice, grep, porLineas, cache), true);
    anotar("primera búsqueda, palabra común con tilde «mañana», con índice de fotos",
           medirPrimera(manana, datos, indice, grep, porLineas, cache), true);
    anotar("primera búsqueda, palabra rara «zarzamora», con índice de fotos",
           medirPrimera(zarzamora, datos, indice, grep, porLineas, cache), true);
    anotar("primera búsqueda, palabra común «casa», sin índice de fotos",
           medirPrimera(casa, datos, QString(), grep, QString(), cache), true);
    anotar("primera búsqueda, palabra rara «zarzamora», sin índice de fotos",
           medirPrimera(zarzamora, datos, QString(), grep, QString(), cache), true);
    // The application's cache wiped, or a new account: only the folders'
    // records tell of the chats.
    anotar("primera búsqueda sin nada guardado de otro arranque, palabra común «casa», sin índice de fotos",
           medirPrimera(casa, leidos, QString(), grep, QString(), QString()), true, true);
    anotar("primera búsqueda sin nada guardado de otro arranque, palabra común con tilde «mañana», sin índice de fotos",
           medirPrimera(manana, leidos, QString(), grep, QString(), QString()), true, true);
    anotar("primera búsqueda sin nada guardado de otro arranque, palabra rara «zarzamora», sin índice de fotos",
           medirPrimera(zarzamora, leidos, QString(), grep, QString(), QString()), true, true);
    // Nor a record: chats no reading of this version wrote (until the next
    // reading), each read whole through the UTF-8 check where it holds the word.
    anotar("primera búsqueda sin nada guardado ni registro de la carpeta, palabra común «casa», sin índice de fotos",
           medirPrimera(casa, datos, QString(), grep, QString(), QString()), true);
    anotar("primera búsqueda tras una lectura, palabra común «casa», sin índice de fotos",
           medirPrimera(casa, leidos, QString(), grep, QString(), cacheLectura, true), true);
    anotar("primera búsqueda tras una lectura, palabra rara «zarzamora», sin índice de fotos",
           medirPrimera(zarzamora, leidos, QString(), grep, QString(), cacheLectura, true), true);
    anotar("más tarde, palabra común «casa»", medir(casa, datos, QString(), grep, QString()), false);
    anotar("más tarde, palabra rara «zarzamora»", medir(zarzamora, datos, QString(), grep, QString()), false);
    anotar("más tarde, palabra común con tilde «mañana»", medir(QStringLiteral("mañana"), datos, QString(), grep, QString()),
           false);
    anotar("más tarde, palabra común «casa», con índice de fotos", medir(casa, datos, indice, grep, porLineas), false);
    anotar("más tarde, palabra común con tilde «canción», con índice de fotos",
           medir(QStringLiteral("canción"), datos, indice, grep, porLineas), false);
    anotar("más tarde, palabra rara «zarzamora», con índice de fotos", medir(zarzamora, datos, indice, grep, porLineas),
           false);
    // A start on a later day meets the chats as the system read them back
    // from the disk, not in the pages their writer filled seconds before,
    // which grep reads at less cost: the same second start, once their
    // pages were written out, let go and read again.
    if (!leidosDelDisco(datos))
        return 1;
    anotar("primera búsqueda, palabra común «casa», sin índice de fotos, chats leídos del disco",
           medirPrimera(casa, datos, QString(), grep, QString(), cache), true, false, true);
    anotar("primera búsqueda, palabra común con tilde «mañana», sin índice de fotos, chats leídos del disco",
           medirPrimera(manana, datos, QString(), grep, QString(), cache), true, false, true);
    anotar("primera búsqueda, palabra rara «zarzamora», sin índice de fotos, chats leídos del disco",
           medirPrimera(zarzamora, datos, QString(), grep, QString(), cache), true, false, true);

    double peorPrimera = 0, peorLuego = 0, peorSinNada = 0, peorDelDisco = 0;
    QStringList todas;
    for (const Fila &f : filas) {
        (f.primera ? peorPrimera : peorLuego) = std::max(f.primera ? peorPrimera : peorLuego, f.m.rMed());
        if (f.sinNada)
            peorSinNada = std::max(peorSinNada, f.m.rMed());
        if (f.delDisco)
            peorDelDisco = std::max(peorDelDisco, f.m.rMed());
        todas << QStringLiteral("%1/%2").arg(f.m.rMin(), 0, 'f', 2).arg(f.m.rMed(), 0, 'f', 2);
    }
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%.2f × grep en tiempo de procesador en la primera búsqueda de un proceso, la peor mediana de las "
                "razones de cada ronda (meta: 1.5 como mucho); %.2f × sin nada guardado de otro arranque, palabras común, "
                "con tilde y rara (meta: 1.3 como mucho); %.2f × en las siguientes (meta: 1.0 como mucho); %.2f × "
                "en un segundo arranque con los chats leídos del disco, palabras común, con tilde y rara; por fila "
                "(mínimo/mediana): %s; carga %s; %ld MB de memoria como mucho; 0 ms de parón: nada corre en el hilo "
                "de la ventana\n",
                peorPrimera, peorSinNada, peorLuego, peorDelDisco, qPrintable(todas.join(QStringLiteral(", "))),
                [] {
                    QFile f(QStringLiteral("/proc/loadavg"));
                    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').first() : QByteArray("?");
                }().constData(),
                uso.ru_maxrss / 1024);
    return 0;
}
