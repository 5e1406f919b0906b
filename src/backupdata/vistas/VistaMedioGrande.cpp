#include "backupdata/vistas/VistaMedioGrande.h"

#include "core/SegundoPlano.h"
#include "platform/Imagenes.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Large enough for a sharp picture on a big screen, small enough to decode fast.
constexpr int ladoGrande = 2400;

}

VistaMedioGrande::VistaMedioGrande(const MedioArchivo &m, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), medio(m), vista(new QLabel)
{
    setMinimumSize(640, 480);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(12, 12, 12, 12);
    auto *arriba = new QHBoxLayout;
    arriba->addStretch();
    auto *cerrar = new QToolButton;
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setAutoRaise(true);
    cerrar->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    cerrar->setIconSize(QSize(24, 24));
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this, [alCerrar = std::move(alCerrar)] {
        if (alCerrar)
            alCerrar();
    });
    arriba->addWidget(cerrar);
    pila->addLayout(arriba);
    vista->setObjectName(QStringLiteral("medio"));
    vista->setAlignment(Qt::AlignCenter);
    vista->setTextFormat(Qt::PlainText);
    vista->setFont(Letra::normal());
    vista->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pila->addWidget(vista, 1);

    const QString ruta = medio.ruta.toLocalFile();
    if (!medio.esImagen || ruta.isEmpty()) {
        vista->setText(QStringLiteral("No se puede previsualizar"));
        return;
    }
    esperando = true;
    SegundoPlano::correr(this, [ruta] { return Imagenes::miniatura(ruta, ladoGrande); }, [this](const QImage &img) {
        esperando = false;
        imagen = img;
        if (imagen.isNull())
            vista->setText(QStringLiteral("No se puede previsualizar"));
        ajustar();
        Q_EMIT cambiado();
    });
}

void VistaMedioGrande::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    ajustar();
}

void VistaMedioGrande::ajustar()
{
    if (imagen.isNull())
        return;
    const qreal escala = devicePixelRatioF();
    QPixmap p = QPixmap::fromImage(
        imagen.scaled(vista->size() * escala, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    p.setDevicePixelRatio(escala);
    vista->setPixmap(p);
}
