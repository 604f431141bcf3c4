// O programa que o agendador roda e as operações da ponte que dependem da janela: backup para a
// pasta do agendamento com registro da execução, nada feito com o agendamento desligado, nada
// criado para um banco que sumiu; sem janela, escolher pasta e arquivo respondem a frase.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/processo.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

// Runs the scheduled backup program as a separate process against a real database file, then
// drives backup and restore through the bridge. The first test writes the schedule, closes the
// database in this process and judges the program by exit code, output and files. The second logs
// in and calls the bridge operations by name, with and without a path.
class BackupAgendado : public apoio_acesso::Instalacao {
 protected:
  int rodar(const std::string& argumento, std::string* saida = nullptr) {
    int status = 0;
    // The quotes keep a path with spaces as one argument, and 2>&1 puts error messages in the same
    // text the tests compare.
    std::string s = apoio::executar(apoio::aspas_shell(std::string(QUELTA_BUILD) + "/quelta-backup-agendado") + " " +
                                        apoio::aspas_shell(argumento) + " 2>&1",
                                    &status);
    if (saida) *saida = s;
    return status;
  }
};

}  // namespace

TEST_F(BackupAgendado, ProgramaDoAgendadorFazOBackupDoAgendamento) {
  fs::path banco;
  const fs::path destino = raiz / "destino agendado";
  {
    database::Sessao s = database::nova_sessao();
    banco = sistema::banco_em_uso(s);
    database::Registro ag = s.novo("agendamentos_backup");
    ag.definir("ativo", false);
    ag.definir("diretorio_destino", destino.string());
    s.commit();
  }
  // The inner block has already ended the session, and the database is closed here before another
  // process works on the file.
  database::encerrar();
  std::string saida;
  // A schedule that is switched off is not a failure: the program exits with 0 and does not even
  // create the destination folder.
  EXPECT_EQ(rodar(banco.string(), &saida), 0) << saida;
  EXPECT_FALSE(fs::exists(destino));

  sqlite(banco, "UPDATE agendamentos_backup SET ativo = 1");
  ASSERT_EQ(rodar(banco.string(), &saida), 0) << saida;
  std::vector<fs::path> feitos;
  for (const auto& e : fs::directory_iterator(destino)) feitos.push_back(e.path());
  ASSERT_EQ(feitos.size(), 1u);
  EXPECT_TRUE(sistema::nome_de_backup(feitos[0].filename().string()));
  EXPECT_EQ(saida, "Backup gerado em " + feitos[0].string() + "\n");
  EXPECT_EQ(sqlite(feitos[0], "PRAGMA integrity_check"), "ok");
  // The run is recorded in the source database, with the path of the copy that was made.
  EXPECT_EQ(sqlite(banco, "SELECT sucesso || ' ' || caminho_arquivo FROM historicos_backup"), "1 " + feitos[0].string());
  EXPECT_EQ(sqlite(banco, "SELECT ultima_execucao IS NOT NULL FROM agendamentos_backup"), "1");

  const fs::path sumido = raiz / "QueltaPDV" / "empresas" / "99999999000191.db";
  EXPECT_EQ(rodar(sumido.string(), &saida), 1);
  EXPECT_EQ(saida, "Banco de dados não encontrado: " + sumido.string() + "\n");
  // SQLite normally creates a missing file when opening it, so the program has to notice the
  // absence before it opens anything.
  EXPECT_FALSE(fs::exists(sumido));
}

TEST_F(BackupAgendado, PonteSemJanelaEBackupPelaPonte) {
  admin_sem_troca_de_senha();
  api::VevazoApi api;
  ASSERT_EQ(api.chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  EXPECT_EQ(api.chamar("escolher_diretorio", Json::array()), (Json{{"ok", false}, {"erro", "Disponível apenas no aplicativo."}}));
  // Without a path the restore depends on the file dialog, hence the same phrase; with a path, as
  // below, it needs no window.
  EXPECT_EQ(api.chamar("restaurar_backup", Json::array()), (Json{{"ok", false}, {"erro", "Disponível apenas no aplicativo."}}));
  Json b = api.chamar("executar_backup", Json::array({(raiz / "x").string()}));
  ASSERT_EQ(b["ok"], true) << b.dump();
  Json l = api.chamar("listar_backups", Json::array());
  ASSERT_EQ(l["backups"].size(), 1u);
  EXPECT_EQ(l["backups"][0]["caminho_arquivo"], b["caminho"]);
  Json r = api.chamar("restaurar_backup", Json::array({(raiz / "nada.db").string()}));
  EXPECT_EQ(r, (Json{{"ok", false}, {"erro", "Arquivo não encontrado: " + (raiz / "nada.db").string()}}));
  r = api.chamar("restaurar_backup", Json::array({b["caminho"]}));
  EXPECT_EQ(r["ok"], true) << r.dump();
  // A successful restore also tells the caller that a restart is needed.
  EXPECT_EQ(r["reiniciar"], true);
}
