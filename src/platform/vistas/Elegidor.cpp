#include "platform/vistas/Elegidor.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

namespace {

// A window-modal QFileDialog that destroys itself when answered.
class ElegidorDelSistema : public Elegidor
{
public:
    void carpeta(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        responder(d, [respuesta = std::move(respuesta)](const QStringList &elegidos) {
            if (elegidos.isEmpty())
                respuesta(std::nullopt);
            else
                respuesta(elegidos.first());
        });
    }

    void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::ExistingFiles);
        if (!pregunta.filtros.isEmpty())
            d->setNameFilters(pregunta.filtros);
        responder(d, std::move(respuesta));
    }

    void guardar(QWidget *padre, const Pregunta &pregunta, const QString &nombre,
                 std::function<void(std::optional<QString>)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->selectFile(nombre);
        responder(d, [respuesta = std::move(respuesta)](const QStringList &elegidos) {
            if (elegidos.isEmpty())
                respuesta(std::nullopt);
            else
                respuesta(elegidos.first());
        });
    }

private:
    static QFileDialog *preparar(QWidget *padre, const Pregunta &pregunta)
    {
        auto *d = new QFileDialog(padre, pregunta.mensaje, pregunta.inicio);
        // Qt's own panel, so that the question can stand inside it: many
        // desktops show no title on a dialog that hangs on its window.
        d->setOption(QFileDialog::DontUseNativeDialog, true);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setLabelText(QFileDialog::Accept, pregunta.boton);
        d->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
        d->setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);
        d->setAttribute(Qt::WA_DeleteOnClose);
        return d;
    }

    // The question on the panel's first row, above what was there.
    static void ponerPregunta(QFileDialog *d, const QString &mensaje)
    {
        auto *rejilla = qobject_cast<QGridLayout *>(d->layout());
        if (!rejilla || mensaje.isEmpty())
            return;
        struct Sitio
        {
            QLayoutItem *item;
            int fila, columna, filas, columnas;
        };
        QList<Sitio> sitios;
        for (int i = 0; i < rejilla->count(); ++i) {
            Sitio s{rejilla->itemAt(i), 0, 0, 0, 0};
            rejilla->getItemPosition(i, &s.fila, &s.columna, &s.filas, &s.columnas);
            sitios.append(s);
        }
        QList<int> estiramientos;
        for (int f = 0; f < rejilla->rowCount(); ++f)
            estiramientos.append(rejilla->rowStretch(f));
        while (rejilla->count() > 0)
            rejilla->takeAt(0);
        for (const Sitio &s : std::as_const(sitios))
            rejilla->addItem(s.item, s.fila + 1, s.columna, s.filas, s.columnas);
        rejilla->setRowStretch(0, 0);
        for (int f = 0; f < estiramientos.size(); ++f)
            rejilla->setRowStretch(f + 1, estiramientos.at(f));
        auto *texto = new QLabel(mensaje);
        texto->setObjectName(QStringLiteral("pregunta"));
        texto->setTextFormat(Qt::PlainText);
        texto->setWordWrap(true);
        QFont fuerte = texto->font();
        fuerte.setBold(true);
        texto->setFont(fuerte);
        rejilla->addWidget(texto, 0, 0, 1, qMax(1, rejilla->columnCount()));
        texto->show();
    }

    // `alTerminar` hears the chosen paths once, an empty list when the dialog
    // was cancelled or closed in any other way.
    static void responder(QFileDialog *d, std::function<void(QStringList)> alTerminar)
    {
        auto pendiente = std::make_shared<std::function<void(QStringList)>>(std::move(alTerminar));
        QObject::connect(d, &QFileDialog::finished, d, [d, pendiente](int resultado) {
            auto f = std::exchange(*pendiente, nullptr);
            if (f)
                f(resultado == QDialog::Accepted ? d->selectedFiles() : QStringList{});
        });
        QObject::connect(d, &QObject::destroyed, [pendiente] {
            if (auto f = std::exchange(*pendiente, nullptr))
                f({});
        });
        d->open();
        // The panel builds its widgets as it opens.
        ponerPregunta(d, d->windowTitle());
    }
};

std::shared_ptr<Elegidor> &instalado()
{
    static std::shared_ptr<Elegidor> e;
    return e;
}

} // namespace

Elegidor &Elegidor::actual()
{
    static ElegidorDelSistema delSistema;
    auto &e = instalado();
    return e ? *e : delSistema;
}

void Elegidor::poner(std::shared_ptr<Elegidor> otro)
{
    instalado() = std::move(otro);
}
