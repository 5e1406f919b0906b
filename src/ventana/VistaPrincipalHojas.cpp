#include "ventana/VistaPrincipal.h"

#include "core/Modelo.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/PresentadorHojas.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A sheet that only its own controls end: Escape and the window's close
// button leave it up. Taking its state back still closes it.
class HojaSinSalida : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *evento) override
    {
        if (evento->matches(QKeySequence::Cancel)) {
            evento->accept();
            return;
        }
        QDialog::keyPressEvent(evento);
    }

    void closeEvent(QCloseEvent *evento) override { evento->ignore(); }
};

} // namespace

// The sheets in the order they are attached, then the alert last. Each shows
// while its flag or item is set; closing it in any way puts it back.
void VistaPrincipal::prepararHojas()
{
    auto vista = [this](Hoja h) {
        return [this, h](QWidget *padre) -> QDialog * {
            const Fabricas::VistaHoja fabrica = fabricas.hojas.value(h);
            if (!fabrica)
                return nullptr;
            // The welcome sheet asks a question that has to be answered.
            auto *hoja = h == Hoja::bienvenida ? new HojaSinSalida(padre) : new QDialog(padre);
            hoja->setWindowTitle(QStringLiteral("Brezal"));
            auto *caja = new QVBoxLayout(hoja);
            caja->setContentsMargins(0, 0, 0, 0);
            QPointer<QDialog> guarda(hoja);
            QWidget *contenido = fabrica(*this, [guarda] {
                if (guarda)
                    guarda->reject();
            });
            if (!contenido) {
                delete hoja;
                return nullptr;
            }
            caja->addWidget(contenido);
            return hoja;
        };
    };

    presentador->anadir({[this] { return estado.verApps; }, [this] { ponerVerApps(false); }, {}, vista(Hoja::apps)});
    presentador->anadir({[this] { return m.informe().has_value(); },
                         [this] { m.ponerInforme(std::nullopt); },
                         [this] { return m.informe() ? m.informe()->id().toString() : QString(); },
                         vista(Hoja::informe)});
    presentador->anadir({[this] { return m.verVender(); }, [this] { m.ponerVerVender(false); }, {}, vista(Hoja::vender)});
    presentador->anadir(
        {[this] { return m.verBateria(); }, [this] { m.ponerVerBateria(false); }, {}, vista(Hoja::bateria)});
    presentador->anadir({[this] { return m.iPhoneNuevo().has_value(); },
                         [this] { m.ponerIPhoneNuevo(std::nullopt); },
                         [this] { return m.iPhoneNuevo() ? m.iPhoneNuevo()->id : QString(); },
                         vista(Hoja::bienvenida)});
    presentador->anadir(
        {[this] { return m.verMisDatos(); }, [this] { m.ponerVerMisDatos(false); }, {}, vista(Hoja::misDatos)});
    presentador->anadir(
        {[this] { return m.verDormidas(); }, [this] { m.ponerVerDormidas(false); }, {}, vista(Hoja::dormidas)});
    presentador->anadir(
        {[this] { return m.verPermisos(); }, [this] { m.ponerVerPermisos(false); }, {}, vista(Hoja::permisos)});

    presentador->anadir({[this] { return estado.aviso.has_value(); },
                         [this] { ponerAviso(std::nullopt); },
                         [this] { return estado.aviso.value_or(QString()); },
                         [this](QWidget *padre) -> QDialog * { return Alerta::crear(padre, estado.aviso.value_or(QString())); }});
}
