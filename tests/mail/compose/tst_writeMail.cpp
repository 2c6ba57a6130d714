#include <QtTest>
class tst_WriteMail : public QObject { Q_OBJECT };
QTEST_MAIN(tst_WriteMail)
#include "tst_writeMail.moc"
