#include "backupdata/vistas/VistaConversaciones.h"

#include "core/Formato.h"
#include "backupdata/chats/ExportarPDF.h"
#include "backupdata/viewers/GuardarCopia.h"
#include "backupdata/vistas/ModeloMensajes.h"
#include "backupdata/vistas/PiezasVisor.h"
#include "backupdata/vistas/Visores.h"
#include "core/SegundoPlano.h"
#include "core/Texto.h"
#include "platform/Escritorio.h"
#include "platform/vistas/Elegidor.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Rotulo.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPixmap avatar(int lado, const QColor &tinta = Colores::acento())
{
    const qreal escala = qApp->devicePixelRatio();
    QPixmap p(QSize(lado, lado) * escala);
    p.setDevicePixelRatio(escala);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(Colores::conOpacidad(tinta, 0.15));
    pintor.drawEllipse(QRectF(0, 0, lado, lado));
    const qreal dentro = lado * 0.5;
    Simbolos::pintar(pintor, QRectF((lado - dentro) / 2, (lado - dentro) / 2, dentro, dentro),
                     QStringLiteral("person.fill"), tinta);
    return p;
}

QLabel *etiquetaAvatar(int lado)
{
    auto *l = new QLabel;
    l->setPixmap(avatar(lado));
    l->setFixedSize(lado, lado);
    return l;
}

}

VistaConversaciones::VistaConversaciones(const QString &c, const QString &titulo, std::function<void()> alCerrar,
                                         QWidget *padre)
    : QWidget(padre), carpeta(c)
{
    setMinimumSize(900, 620);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    pila->addLayout(PiezasVisor::cabecera(PiezasVisor::titulo(titulo), {}, std::move(alCerrar)));
    pila->addWidget(PiezasVisor::divisor());

    auto *cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(0);
    cuerpo->addWidget(construirLista());
    cuerpo->addWidget(PiezasVisor::divisor(Qt::Vertical));
    derecha = new QStackedWidget;
    derecha->addWidget(construirVacio());
    derecha->addWidget(construirChat());
    cuerpo->addWidget(derecha, 1);
    pila->addLayout(cuerpo, 1);

    cargar();
}

QWidget *VistaConversaciones::construirLista()
{
    auto *columna = new QWidget;
    columna->setFixedWidth(280);
    auto *pila = new QVBoxLayout(columna);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    auto *fila = PiezasVisor::filaBusqueda(QStringLiteral("Buscar chat"), campo, 11, 11, 11);
    cuenta = Rotulo::texto(QStringLiteral("0"), Letra::pequena(), Colores::textoSecundario());
    cuenta->setObjectName(QStringLiteral("cuenta"));
    fila->addWidget(cuenta);
    pila->addLayout(fila);
    pila->addWidget(PiezasVisor::divisor());
    vistaChats = new QListWidget;
    vistaChats->setObjectName(QStringLiteral("chats"));
    vistaChats->setFrameShape(QFrame::NoFrame);
    vistaChats->setFont(Letra::normal());
    vistaChats->setIconSize(QSize(34, 34));
    vistaChats->setUniformItemSizes(true);
    vistaChats->setSpacing(2);
    vistaChats->setTextElideMode(Qt::ElideRight);
    pila->addWidget(vistaChats, 1);

    connect(campo, &QLineEdit::textChanged, this, [this](const QString &t) {
        busqueda = t;
        mostrar();
    });
    connect(vistaChats, &QListWidget::itemSelectionChanged, this, [this] {
        if (rellenando)
            return;
        const auto elegidos = vistaChats->selectedItems();
        elegir(elegidos.isEmpty() ? std::nullopt
                                  : std::optional<QString>(elegidos.first()->data(Qt::UserRole).toString()));
    });
    return columna;
}

QWidget *VistaConversaciones::construirChat()
{
    auto *panel = new QWidget;
    auto *pila = new QVBoxLayout(panel);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    auto *cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(18, 12, 18, 12);
    cabeza->setSpacing(10);
    cabeza->addWidget(etiquetaAvatar(36));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(1);
    nombre = Rotulo::texto(QString(), Letra::boton(), Colores::texto());
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setMinimumWidth(60);
    nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    numero = Rotulo::texto(QString(), Letra::pequena(), Colores::textoSecundario());
    numero->setObjectName(QStringLiteral("numero"));
    textos->addWidget(nombre);
    textos->addWidget(numero);
    cabeza->addLayout(textos, 1);
    auto *copiar = PiezasVisor::boton(QStringLiteral("Copiar"), QStringLiteral("doc.on.doc"));
    auto *guardar = PiezasVisor::boton(QStringLiteral("Guardar"), QStringLiteral("square.and.arrow.down"));
    auto *pdf = PiezasVisor::boton(QStringLiteral("PDF"), QStringLiteral("doc.richtext"));
    copiar->setObjectName(QStringLiteral("copiar"));
    guardar->setObjectName(QStringLiteral("guardar"));
    pdf->setObjectName(QStringLiteral("pdf"));
    botonPDF = pdf;
    cabeza->addWidget(copiar);
    cabeza->addWidget(guardar);
    cabeza->addWidget(pdf);
    pila->addLayout(cabeza);
    pila->addWidget(PiezasVisor::divisor());

    mensajes = new ModeloMensajes(this);
    vistaMensajes = new QListView;
    vistaMensajes->setObjectName(QStringLiteral("burbujas"));
    vistaMensajes->setModel(mensajes);
    delegado = new DelegadoBurbuja(vistaMensajes);
    vistaMensajes->setItemDelegate(delegado);
    vistaMensajes->setFrameShape(QFrame::NoFrame);
    vistaMensajes->setUniformItemSizes(false);
    // Rows are measured a batch at a time: the first screen of a long chat
    // shows before the rest is measured.
    vistaMensajes->setLayoutMode(QListView::Batched);
    vistaMensajes->setBatchSize(200);
    vistaMensajes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vistaMensajes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vistaMensajes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vistaMensajes->setResizeMode(QListView::Adjust);
    QPalette p = vistaMensajes->palette();
    p.setColor(QPalette::Base, Colores::conOpacidad(p.color(QPalette::Base), 0.5));
    vistaMensajes->setPalette(p);
    pila->addWidget(vistaMensajes, 1);

    // Bubbles are drawn, not text fields: the chosen ones are copied as text.
    auto *copiarElegidos = new QShortcut(QKeySequence::Copy, vistaMensajes);
    copiarElegidos->setContext(Qt::WidgetShortcut);
    connect(copiarElegidos, &QShortcut::activated, this, [this] {
        QModelIndexList filas = vistaMensajes->selectionModel()->selectedRows();
        std::sort(filas.begin(), filas.end());
        QStringList textos;
        for (const QModelIndex &i : std::as_const(filas))
            textos << i.data().toString();
        QGuiApplication::clipboard()->setText(textos.join(QLatin1Char('\n')));
    });

    // A bubble cut for length opens whole in the text viewer: from its link,
    // or with Enter or a double click on it.
    connect(delegado, &DelegadoBurbuja::verEntero, this, &VistaConversaciones::verMensaje);
    connect(vistaMensajes, &QAbstractItemView::activated, this, [this](const QModelIndex &i) {
        if (DelegadoBurbuja::cortado(i))
            verMensaje(i);
    });

    connect(copiar, &QPushButton::clicked, this, &VistaConversaciones::copiarChat);
    connect(guardar, &QPushButton::clicked, this, &VistaConversaciones::guardarChat);
    connect(pdf, &QPushButton::clicked, this, [this] {
        if (haciendoPDF())
            cancelarPDF();
        else
            exportarPDF();
    });
    relojPDF = new QTimer(this);
    relojPDF->setInterval(200);
    connect(relojPDF, &QTimer::timeout, this, [this] {
        if (!avancePDF || !botonPDF)
            return;
        const qint64 total = avancePDF->total.load();
        const qint64 hechos = avancePDF->hechos.load();
        const int por = total > 0 ? int(std::min<qint64>(99, hechos * 100 / total)) : 0;
        botonPDF->setText(QStringLiteral("Cancelar PDF (%1 %)").arg(por));
    });
    return panel;
}

void VistaConversaciones::verMensaje(const QModelIndex &indice)
{
    if (!indice.isValid() || !elegida)
        return;
    const QString titulo = elegida->nombre + QStringLiteral(" · ") + indice.data(ModeloMensajes::rolCuando).toString();
    Visores::abrirTextoDado(this, indice.data(Qt::DisplayRole).toString(), titulo);
}

QWidget *VistaConversaciones::construirVacio()
{
    auto *vacio = new QWidget;
    vacio->setObjectName(QStringLiteral("vacio"));
    auto *pila = new QVBoxLayout(vacio);
    pila->setSpacing(10);
    pila->addStretch();
    auto *icono = Rotulo::simbolo(QStringLiteral("bubble.left.and.bubble.right"), Colores::textoSecundario(), 44);
    pila->addWidget(icono, 0, Qt::AlignHCenter);
    pila->addWidget(Rotulo::texto(QStringLiteral("Elige una conversación"), Letra::normal(), Colores::textoSecundario()),
                    0, Qt::AlignHCenter);
    pila->addStretch();
    return vacio;
}

QList<Conversacion> VistaConversaciones::filtrados() const
{
    if (busqueda.isEmpty())
        return lista;
    const Texto::Busqueda b(busqueda);
    QList<Conversacion> r;
    for (const Conversacion &c : lista) {
        if (b.esta(c.nombre))
            r.append(c);
    }
    return r;
}

void VistaConversaciones::cargar()
{
    if (auto listados = Conversacion::listar(carpeta))
        lista = std::move(*listados);
    if (!elegida && !lista.isEmpty()) {
        elegida = lista.first();
        cargarChat();
    }
    mostrar();
}

void VistaConversaciones::ponerBusqueda(const QString &b)
{
    campo->setText(b);
}

void VistaConversaciones::elegir(const std::optional<QString> &fichero)
{
    elegida.reset();
    if (fichero) {
        for (const Conversacion &c : std::as_const(lista)) {
            if (c.fichero == *fichero)
                elegida = c;
        }
    }
    cargarChat();
    mostrar();
}

void VistaConversaciones::cargarChat()
{
    if (!elegida || elegida->cargada)
        return;
    const QString ruta = elegida->fichero;
    ++pendientes;
    SegundoPlano::correr(this, [ruta] { return Conversacion::leerFichero(ruta); },
                         [this, ruta](const std::optional<QList<Mensaje>> &leidos) {
                             --pendientes;
                             if (leidos) {
                                 for (Conversacion &c : lista) {
                                     if (c.fichero != ruta || c.cargada)
                                         continue;
                                     c.mensajes = *leidos;
                                     c.cargada = true;
                                     if (elegida && elegida->fichero == ruta)
                                         elegida = c;
                                 }
                             }
                             mostrar();
                         });
}

void VistaConversaciones::mostrar()
{
    const QList<Conversacion> visibles = filtrados();
    cuenta->setText(QString::number(visibles.size()));
    rellenando = true;
    vistaChats->clear();
    // On a chosen row the accent is the row's own colour: the circle turns white.
    static const QIcon icono = [] {
        QIcon i;
        i.addPixmap(avatar(34), QIcon::Normal);
        i.addPixmap(avatar(34, Qt::white), QIcon::Selected);
        return i;
    }();
    for (const Conversacion &c : visibles) {
        auto *item = new QListWidgetItem(icono, c.nombre, vistaChats);
        item->setData(Qt::UserRole, c.fichero);
        item->setToolTip(c.nombre);
        if (elegida && elegida->fichero == c.fichero)
            item->setSelected(true);
    }
    rellenando = false;

    if (!elegida) {
        derecha->setCurrentIndex(0);
        mensajes->poner({});
    } else {
        derecha->setCurrentIndex(1);
        nombre->setText(elegida->nombre);
        numero->setText(Formato::concuerda(elegida->mensajes.size(), "%n mensaje", "%n mensajes"));
        if (mensajes->mensajes().size() != elegida->mensajes.size() || property("mostrado") != elegida->fichero) {
            delegado->olvidar();
            mensajes->poner(elegida->mensajes);
            setProperty("mostrado", elegida->fichero);
            vistaMensajes->scrollToTop();
        }
    }
    Q_EMIT cambiado();
}

void VistaConversaciones::avisar(const QString &texto)
{
    ultimoAviso = texto;
    Alerta::abrir(this, texto);
    Q_EMIT cambiado();
}

void VistaConversaciones::copiarChat()
{
    if (!elegida)
        return;
    // A chat of a hundred thousand messages takes a while to put together.
    const QList<Mensaje> lista = elegida->mensajes;
    ++pendientes;
    SegundoPlano::correr(this, [lista] { return Conversacion::comoTexto(lista); }, [this](const QString &texto) {
        --pendientes;
        QGuiApplication::clipboard()->setText(texto);
        avisar(QStringLiteral("Conversación copiada. Pégala donde quieras."));
    });
}

void VistaConversaciones::guardarChat()
{
    if (!elegida)
        return;
    const QString fichero = elegida->fichero;
    QPointer<VistaConversaciones> guarda(this);
    Elegidor::Pregunta pregunta;
    pregunta.boton = QStringLiteral("Guardar");
    pregunta.nombre = elegida->nombre + QStringLiteral(".txt");
    pregunta.inicio = QFileInfo(fichero).absolutePath();
    Elegidor::actual().guardar(this, pregunta, [guarda, fichero](std::optional<QString> destino) {
        if (!guarda || !destino || destino->isEmpty())
            return;
        const QString a = *destino;
        SegundoPlano::correr(guarda, [fichero, a] { return GuardarCopia::copiar(fichero, a); },
                             [guarda, a](GuardarCopia::Resultado r) {
                                 if (!guarda)
                                     return;
                                 if (r != GuardarCopia::Resultado::hecho) {
                                     guarda->avisar(GuardarCopia::explicar(r));
                                     return;
                                 }
                                 guarda->avisar(QStringLiteral("Guardado."));
                                 Escritorio::actual().mostrarEnCarpeta(a);
                             });
    });
}

void VistaConversaciones::cancelarPDF()
{
    if (avancePDF)
        avancePDF->parar = true;
}

void VistaConversaciones::exportarPDF()
{
    if (!elegida || avancePDF)
        return;
    const QList<Mensaje> lista = elegida->mensajes;
    const QString titulo = elegida->nombre;
    const QString carpeta = QFileInfo(elegida->fichero).absolutePath();
    avancePDF = std::make_shared<ExportarPDF::Avance>();
    botonPDF->setText(QStringLiteral("Cancelar PDF (0 %)"));
    relojPDF->start();
    Q_EMIT cambiado();
    QPointer<VistaConversaciones> guarda(this);
    // A long chat takes a while to lay out: the window stays alive meanwhile.
    ++pendientes;
    SegundoPlano::correr(this, [lista, titulo, avance = avancePDF] { return ExportarPDF::pdf(lista, titulo, avance.get()); },
                         [this, guarda, titulo, carpeta](const QByteArray &bytes) {
        --pendientes;
        const bool cancelado = avancePDF && avancePDF->parar.load();
        avancePDF.reset();
        relojPDF->stop();
        botonPDF->setText(QStringLiteral("PDF"));
        Q_EMIT cambiado();
        if (cancelado)
            return;
        if (bytes.isEmpty()) {
            avisar(QStringLiteral("No pude generar el PDF."));
            return;
        }
        Elegidor::Pregunta pregunta;
        pregunta.boton = QStringLiteral("Guardar");
        pregunta.nombre = titulo + QStringLiteral(".pdf");
        pregunta.inicio = carpeta;
        pregunta.filtros = {QStringLiteral("PDF (*.pdf)")};
        Elegidor::actual().guardar(this, pregunta, [guarda, bytes](std::optional<QString> destino) {
            if (!guarda || !destino || destino->isEmpty())
                return;
            const QString a = *destino;
            SegundoPlano::correr(guarda, [bytes, a] { return GuardarCopia::escribir(bytes, a); },
                                 [guarda, a](GuardarCopia::Resultado r) {
                                     if (!guarda)
                                         return;
                                     if (r != GuardarCopia::Resultado::hecho) {
                                         guarda->avisar(QStringLiteral("No pude guardar el PDF."));
                                         return;
                                     }
                                     guarda->avisar(QStringLiteral("PDF guardado con formato de chat."));
                                     Escritorio::actual().mostrarEnCarpeta(a);
                                 });
        });
    });
}
