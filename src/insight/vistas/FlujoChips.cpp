/*
 * Builds one chip for each label and hands the wrapping to a FlujoSimple with gaps of 6. The chips
 * are direct children of this widget, which is how they are found again later.
 */
#include "insight/vistas/FlujoChips.h"

#include "insight/vistas/ChipPermiso.h"
#include "insight/vistas/FlujoSimple.h"

FlujoChips::FlujoChips(const QStringList &permisos, QWidget *padre) : QWidget(padre)
{
    auto *flujo = new FlujoSimple(this, 6);
    for (const QString &p : permisos)
        flujo->addWidget(new ChipPermiso(p, false, {}, this));
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QList<ChipPermiso *> FlujoChips::chips() const
{
    return findChildren<ChipPermiso *>(QString(), Qt::FindDirectChildrenOnly);
}
