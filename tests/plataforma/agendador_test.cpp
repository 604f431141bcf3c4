// O agendador do sistema: os comandos rodam sem shell e com prazo; as linhas do schtasks para o
// Windows; e as tarefas no crontab de verdade (num spool provisório), escritas e removidas sem
// tocar as linhas que não são nossas, com o comando chegando à shell do cron só como dados.
#include <gtest/gtest.h>

#include <chrono>

#include "core/comum/erros.hpp"
#include "plataforma/agendador_crontab.hpp"
#include "plataforma/agendador_schtasks.hpp"
#include "plataforma/processo.hpp"
#include "tests/apoio/crontab_provisorio.hpp"
#include "tests/apoio/processo.hpp"

using namespace quelta::plataforma;

namespace {

TarefaSemanal tarefa(std::string nome, std::vector<int> dias, int h, int m,
                     std::vector<std::string> comando = {"/opt/quelta/quelta-backup-agendado", "/d/x.db"}) {
  return {.nome = std::move(nome), .dias = std::move(dias), .hora = h, .minuto = m, .comando = std::move(comando)};
}

}  // namespace

TEST(Processo, ArgumentosSemShellCodigoEPrazo) {
  auto r = executar_comando({"printf", "%s|", "a b;c", "$(id)"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.saida, "a b;c|$(id)|");
  auto erro = executar_comando({"sh", "-c", "echo falhou >&2; exit 3"});
  EXPECT_EQ(erro.codigo, 3);
  EXPECT_EQ(erro.erro, "falhou\n");
  auto ausente = executar_comando({"/nao/existe/schtasks"});
  EXPECT_EQ(ausente.codigo, -1);
  EXPECT_NE(ausente.erro.find("Não foi possível executar /nao/existe/schtasks"), std::string::npos);
  const auto ini = std::chrono::steady_clock::now();
  auto lento = executar_comando({"sleep", "10"}, std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - ini, std::chrono::seconds(5));
  EXPECT_EQ(lento.codigo, -1);
  EXPECT_EQ(lento.erro, "O comando sleep não terminou em 300 ms.");
}

TEST(Schtasks, LinhasDeRemoverECriar) {
  EXPECT_EQ(schtasks_remover("QueltaBackup_7"),
            (std::vector<std::string>{"schtasks", "/delete", "/tn", "QueltaBackup_7", "/f"}));
  EXPECT_EQ(schtasks_criar(tarefa("QueltaBackup_2", {1, 3}, 18, 30,
                                  {"C:\\Program Files\\Quelta\\quelta-backup-agendado.exe",
                                   "C:\\Users\\ana\\AppData\\Local\\QueltaPDV\\empresas\\12345678000195.db"})),
            (std::vector<std::string>{"schtasks", "/create", "/tn", "QueltaBackup_2", "/sc", "weekly", "/d",
                                      "MON,WED", "/st", "18:30", "/tr",
                                      "\"C:\\Program Files\\Quelta\\quelta-backup-agendado.exe\" "
                                      "\"C:\\Users\\ana\\AppData\\Local\\QueltaPDV\\empresas\\12345678000195.db\"",
                                      "/f"}));
  EXPECT_EQ(schtasks_criar(tarefa("T", {0, 6}, 8, 5))[7], "SUN,SAT");
  EXPECT_EQ(schtasks_criar(tarefa("T", {0, 6}, 8, 5))[9], "08:05");
  // Uma aspa no caminho terminaria o argumento do /tr antes da hora.
  EXPECT_THROW(schtasks_criar(tarefa("T", {1}, 8, 0, {"C:\\a\" & calc & \"", "x"})), quelta::ValorInvalidoError);
  EXPECT_THROW(schtasks_criar(tarefa("T", {7}, 8, 0)), quelta::ValorInvalidoError);
}

TEST(Crontab, TarefasEscritasERemovidasNoCrontabDeVerdade) {
  apoio::CrontabProvisorio cron;
  cron.instalar("MAILTO=ana@example.com\n30 2 * * * /usr/local/bin/outra-coisa # do usuario\n");
  AgendadorCrontab ag(executor_padrao(), cron.comando());

  struct Caso {
    std::vector<TarefaSemanal> tarefas;
    std::vector<std::string> linhas;  // as nossas, na ordem em que ficam
  } casos[] = {
      {{tarefa("QueltaBackup_1", {1, 3}, 8, 0), tarefa("QueltaBackup_2", {1, 3}, 18, 30)},
       {"0 8 * * 1,3 '/opt/quelta/quelta-backup-agendado' '/d/x.db' # QueltaBackup_1",
        "30 18 * * 1,3 '/opt/quelta/quelta-backup-agendado' '/d/x.db' # QueltaBackup_2"}},
      {{tarefa("QueltaBackup_1", {0, 1, 2, 3, 4, 5, 6}, 23, 59)},
       {"59 23 * * 0,1,2,3,4,5,6 '/opt/quelta/quelta-backup-agendado' '/d/x.db' # QueltaBackup_1"}},
      {{}, {}},
  };
  const std::string alheias = "MAILTO=ana@example.com\n30 2 * * * /usr/local/bin/outra-coisa # do usuario\n";
  for (const Caso& c : casos) {
    std::vector<std::string> todas;
    for (int i = 1; i <= 20; ++i) todas.push_back("QueltaBackup_" + std::to_string(i));
    ag.remover(todas);
    for (const auto& t : c.tarefas) ASSERT_EQ(ag.criar(t).codigo, 0) << t.nome;
    std::string esperado = alheias;
    for (const auto& l : c.linhas) esperado += l + "\n";
    EXPECT_EQ(cron.listar(), esperado);
  }
  // Recriar a mesma tarefa troca a linha dela, sem duplicar.
  ag.criar(tarefa("QueltaBackup_1", {5}, 7, 0));
  ag.criar(tarefa("QueltaBackup_1", {5}, 7, 15));
  EXPECT_EQ(cron.listar(), alheias + "15 7 * * 5 '/opt/quelta/quelta-backup-agendado' '/d/x.db' # QueltaBackup_1\n");
  // Remover a 1 não leva uma 11 nem as linhas do usuário.
  ag.criar(tarefa("QueltaBackup_11", {5}, 7, 0));
  ag.remover({"QueltaBackup_1"});
  EXPECT_EQ(cron.listar(), alheias + "0 7 * * 5 '/opt/quelta/quelta-backup-agendado' '/d/x.db' # QueltaBackup_11\n");
}

TEST(Crontab, CaminhoEstranhoChegaAoProgramaComoUmArgumentoSo) {
  // A linha gravada, passada pelo que o cron faz antes da shell ("\%" vira "%") e pela shell,
  // entrega ao programa exatamente os argumentos dados.
  const std::vector<std::string> args = {"/usr/bin/printf", "%s|", "/d/it's a $(id) `x` ; y %d.db"};
  const std::string linha = linha_crontab(tarefa("QueltaBackup_1", {1}, 8, 0, args));
  std::string comando = linha.substr(linha.find("'/usr/bin/printf'"));
  std::string sem_escape;
  for (size_t i = 0; i < comando.size(); ++i) {
    if (comando[i] == '\\' && i + 1 < comando.size() && comando[i + 1] == '%') continue;
    EXPECT_FALSE(comando[i] == '%' && (i == 0 || comando[i - 1] != '\\')) << "% sem escape: " << linha;
    sem_escape += comando[i];
  }
  int status = 0;
  EXPECT_EQ(apoio::executar(sem_escape, &status), "/d/it's a $(id) `x` ; y %d.db|");
  EXPECT_EQ(status, 0);
  EXPECT_THROW(linha_crontab(tarefa("QueltaBackup_1", {1}, 8, 0, {"/a\n* * * * * rm -rf /", "x"})),
               quelta::ValorInvalidoError);
  EXPECT_THROW(linha_crontab(tarefa("Quelta Backup; x", {1}, 8, 0)), quelta::ValorInvalidoError);
}
