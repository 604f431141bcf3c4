// As tarefas do backup agendado: o que sai e o que entra no agendador para cada agendamento, as
// recusas com as frases ao operador, as linhas do schtasks como o Windows as recebe, e a
// gravação do agendamento pela ponte chegando ao crontab de verdade (spool provisório).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "core/services/sistema/tarefa_service.hpp"
#include "plataforma/agendador_schtasks.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/crontab_provisorio.hpp"

using namespace quelta;
namespace ts = quelta::tarefa_service;
namespace fs = std::filesystem;

namespace {

// Agendador que só anota; `recusar_a_partir` faz a criação falhar daquela tarefa em diante.
struct AgendadorAnotado : plataforma::Agendador {
  std::vector<std::string> removidas;
  std::vector<plataforma::TarefaSemanal> criadas;
  // Compared with the number of tasks already accepted, so 1 lets the first through and refuses
  // the second. The default of 1000 is beyond the 20 times a schedule may hold, so nothing is
  // refused.
  size_t recusar_a_partir = 1000;
  plataforma::ResultadoComando recusa;
  void remover(const std::vector<std::string>& nomes) override {
    // Appends instead of replacing, so the total counts every name removed, whether the service
    // asks in one call or several.
    removidas.insert(removidas.end(), nomes.begin(), nomes.end());
  }
  plataforma::ResultadoComando criar(const plataforma::TarefaSemanal& t) override {
    // A refused task is not recorded: `criadas` holds only what the scheduler accepted, and its
    // size stays put, so later attempts would be refused too.
    if (criadas.size() >= recusar_a_partir) return recusa;
    criadas.push_back(t);
    return {0, "SUCESSO", ""};
  }
};

const std::vector<std::string> COMANDO = {"/opt/q/quelta-backup-agendado", "/d/x.db"};

// Gives back the refusal sentence, or an empty string when the schedule is accepted. Other
// exception types escape and fail the test. `ag` comes by reference so the caller can inspect what
// was removed and created before the refusal.
std::string recusa(const Json& agendamento, AgendadorAnotado& ag) {
  try {
    ts::sincronizar(agendamento, COMANDO, ag);
  } catch (const ts::TarefaAgendadaError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Tarefas, AgendamentosViramUmaTarefaSemanalPorHorario) {
  struct Caso {
    Json agendamento;
    std::vector<std::tuple<std::string, int, int>> tarefas;  // nome, hora, minuto
    // Sunday is 0 and Saturday 6. The order is that of first appearance, not sorted: Sexta, Quinta
    // gives {5, 4}, while " Domingo , ,Sabado,Domingo" loses its blank item and its repeat and
    // gives {0, 6}.
    std::vector<int> dias;
  } casos[] = {
      {Json{{"ativo", false}, {"dias_semanais", "Segunda"}, {"horarios", "08:00"}}, {}, {}},
      {Json{{"ativo", true}, {"dias_semanais", "Segunda,Quarta"}, {"horarios", "08:00,18:30"}},
       {{"QueltaBackup_1", 8, 0}, {"QueltaBackup_2", 18, 30}}, {1, 3}},
      {Json{{"ativo", "1"}, {"dias_semanais", " Domingo , ,Sabado,Domingo"}, {"horarios", " 7:05 ,"}},
       {{"QueltaBackup_1", 7, 5}}, {0, 6}},
      {Json{{"ativo", 1}, {"dias_semanais", Json::array({"Sexta", "Quinta"})}, {"horarios", "23:59"}},
       {{"QueltaBackup_1", 23, 59}}, {5, 4}},
  };
  for (const Caso& c : casos) {
    AgendadorAnotado ag;
    Json r = ts::sincronizar(c.agendamento, COMANDO, ag);
    // All 20 possible names are removed on each run, even for the inactive schedule, so tasks left
    // from a longer earlier schedule cannot survive.
    EXPECT_EQ(ag.removidas.size(), 20u);
    EXPECT_EQ(ag.removidas.front(), "QueltaBackup_1");
    EXPECT_EQ(ag.removidas.back(), "QueltaBackup_20");
    EXPECT_EQ(r["tarefas_criadas"], c.tarefas.size()) << c.agendamento.dump();
    ASSERT_EQ(ag.criadas.size(), c.tarefas.size());
    for (size_t i = 0; i < c.tarefas.size(); ++i) {
      EXPECT_EQ(ag.criadas[i].nome, std::get<0>(c.tarefas[i]));
      EXPECT_EQ(ag.criadas[i].hora, std::get<1>(c.tarefas[i]));
      EXPECT_EQ(ag.criadas[i].minuto, std::get<2>(c.tarefas[i]));
      EXPECT_EQ(ag.criadas[i].dias, c.dias);
      EXPECT_EQ(ag.criadas[i].comando, COMANDO);
    }
  }
}

TEST(Tarefas, RecusasComAFraseAoOperador) {
  std::string muitos;
  // Builds "0:00,1:00,...,20:00": 21 valid, distinct times, one above the limit, so only the count
  // can cause the refusal.
  for (int i = 0; i < 21; ++i) muitos += (i ? "," : "") + std::to_string(i) + ":00";
  struct Caso {
    Json agendamento;
    const char* mensagem;
  } casos[] = {
      {Json{{"ativo", true}, {"dias_semanais", " , "}, {"horarios", "08:00"}},
       "Selecione ao menos um dia da semana para agendar o backup."},
      {Json{{"ativo", true}, {"dias_semanais", "Segunda"}, {"horarios", ""}},
       "Informe ao menos um horário para agendar o backup."},
      {Json{{"ativo", true}, {"dias_semanais", "Segunda,Terça"}, {"horarios", "08:00"}},
       "Dia da semana desconhecido: Terça"},
      {Json{{"ativo", true}, {"dias_semanais", "Segunda"}, {"horarios", "08:00;rm -rf /"}},
       "Horário inválido: 08:00;rm -rf / (use HH:mm)."},
      {Json{{"ativo", true}, {"dias_semanais", "Segunda"}, {"horarios", muitos}},
       "Informe no máximo 20 horários para o backup."},
  };
  for (const Caso& c : casos) {
    AgendadorAnotado ag;
    EXPECT_EQ(recusa(c.agendamento, ag), c.mensagem);
    EXPECT_EQ(ag.removidas.size(), 20u);  // as antigas saem antes da recusa
    // "Segunda,Terça" starts with a valid day and still creates nothing: the whole schedule is
    // checked before the first task is created.
    EXPECT_TRUE(ag.criadas.empty());
  }

  // Recusa do agendador na segunda tarefa: a primeira fica, a frase leva o motivo.
  const Json dois = {{"ativo", true}, {"dias_semanais", "Sexta"}, {"horarios", "08:00,09:00"}};
  // The reason comes from the third field, trimmed. When that is empty the second one is used, and
  // when both are empty the sentence ends without a reason.
  struct Falha {
    plataforma::ResultadoComando r;
    const char* mensagem;
  } falhas[] = {
      {{1, "saida\n", "  ERRO: Acesso negado.\n"},
       "Não foi possível criar a tarefa 'QueltaBackup_2' no Agendador do Windows: ERRO: Acesso negado."},
      {{1, " só na saída \n", ""}, "Não foi possível criar a tarefa 'QueltaBackup_2' no Agendador do Windows: só na saída"},
      {{2, "", ""}, "Não foi possível criar a tarefa 'QueltaBackup_2' no Agendador do Windows."},
  };
  for (const Falha& f : falhas) {
    AgendadorAnotado ag;
    ag.recusar_a_partir = 1;
    ag.recusa = f.r;
    EXPECT_EQ(recusa(dois, ag), f.mensagem);
    ASSERT_EQ(ag.criadas.size(), 1u);
    EXPECT_EQ(ag.criadas[0].nome, "QueltaBackup_1");
  }
}

TEST(Tarefas, HorariosLidosEstritamente) {
  // The hour takes one or two digits, the minute exactly two, and the result is padded, so "8:05"
  // becomes "08:05". A trailing space is refused here, although the list in a schedule tolerates
  // spaces around its items. A null second value marks an entry that must be refused.
  const std::pair<const char*, const char*> casos[] = {
      {"08:00", "08:00"}, {"8:05", "08:05"}, {"23:59", "23:59"}, {"0:00", "00:00"},
      {"24:00", nullptr}, {"12:60", nullptr}, {"8:5", nullptr},  {"008:00", nullptr},
      {"08h00", nullptr}, {":30", nullptr},   {"08:00 ", nullptr}, {"-1:00", nullptr},
      {"", nullptr},      {"１２:００", nullptr}};
  for (const auto& [entrada, saida] : casos) {
    const auto r = ts::normalizar_horario(entrada);
    if (saida) EXPECT_EQ(r.value_or("(nada)"), saida) << entrada;
    else EXPECT_FALSE(r) << entrada << " -> " << *r;
  }
}

TEST(Tarefas, LinhasDoSchtasksNaOrdemDoAgendadorDoWindows) {
  std::vector<std::vector<std::string>> rodados;
  // Stands in for running schtasks: each command line is kept in order, and `argv[1]` tells a
  // removal from a creation.
  plataforma::AgendadorSchtasks ag([&](const std::vector<std::string>& argv) {
    rodados.push_back(argv);
    // Remover uma tarefa que não existe falha no schtasks; não deve importar.
    return plataforma::ResultadoComando{argv[1] == "/delete" ? 1 : 0, "", ""};
  });
  Json r = ts::sincronizar(Json{{"ativo", true}, {"dias_semanais", "Segunda,Quarta"}, {"horarios", "08:00,18:30"}},
                           {"C:\\Quelta\\quelta-backup-agendado.exe", "C:\\Dados\\QueltaPDV\\quelta_pdv.db"}, ag);
  EXPECT_EQ(r["tarefas_criadas"], 2);
  // 20 removals come first, then 2 creations. In the opposite order, the removals would delete the
  // tasks just created.
  ASSERT_EQ(rodados.size(), 22u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(rodados[i], (std::vector<std::string>{"schtasks", "/delete", "/tn", "QueltaBackup_" + std::to_string(i + 1), "/f"}));
  // /tr takes the whole action as a single argument, so program and database path are each quoted
  // inside it; otherwise a path with spaces would be split.
  const std::string acao = "\"C:\\Quelta\\quelta-backup-agendado.exe\" \"C:\\Dados\\QueltaPDV\\quelta_pdv.db\"";
  EXPECT_EQ(rodados[20], (std::vector<std::string>{"schtasks", "/create", "/tn", "QueltaBackup_1", "/sc", "weekly",
                                                   "/d", "MON,WED", "/st", "08:00", "/tr", acao, "/f"}));
  EXPECT_EQ(rodados[21][3], "QueltaBackup_2");
  // Index 3 is the value after /tn and index 9 the value after /st.
  EXPECT_EQ(rodados[21][9], "18:30");
}

class AgendamentoPelaPonte : public apoio_acesso::Instalacao {};

TEST_F(AgendamentoPelaPonte, GravarOAgendamentoAgendaNoCrontab) {
  apoio::CrontabProvisorio cron;
  // A line belonging to the user is installed first, because every save rewrites the crontab and
  // must leave it intact.
  cron.instalar("15 3 * * * /usr/bin/true # do usuario\n");
  admin_sem_troca_de_senha();
  api::VevazoApi api;
  ASSERT_EQ(api.chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  auto salvar = [&](Json dados) { return api.chamar("salvar_configuracao", Json::array({"agendamento_backup", dados})); };
  const std::string destino = (raiz / "backups do dia").string();

  Json r = salvar({{"ativo", true}, {"dias_semanais", "Segunda,Quarta"}, {"horarios", "8:00, 18:30"},
                   {"diretorio_destino", destino}});
  ASSERT_EQ(r, (Json{{"ok", true}})) << r.dump();
  database::Sessao s = database::nova_sessao();
  // The path is made absolute because cron does not start jobs in this process's working
  // directory.
  const std::string banco = fs::absolute(sistema::banco_em_uso(s)).string();
  const std::string programa = ts::comando_backup_agendado(banco)[0];
  // Cron puts the minute before the hour, so 18:30 becomes "30 18", and Segunda,Quarta becomes
  // 1,3. The trailing comment carries the task name.
  EXPECT_EQ(cron.listar(), "15 3 * * * /usr/bin/true # do usuario\n"
                           "0 8 * * 1,3 '" + programa + "' '" + banco + "' # QueltaBackup_1\n"
                           "30 18 * * 1,3 '" + programa + "' '" + banco + "' # QueltaBackup_2\n");
  // What is stored is the normalised list: "8:00, 18:30" was sent, and it reads back padded and
  // without the space.
  EXPECT_EQ(api.chamar("ler_configuracao", Json::array({"agendamento_backup"}))["dados"]["horarios"], "08:00,18:30");

  // Dia com acento: a configuração fica gravada, o agendador não recebe nada e a página é avisada.
  r = salvar({{"dias_semanais", "Terça"}});
  // Only the days are sent. The complaint about the day shows that `ativo` remained true from the
  // previous save.
  EXPECT_EQ(r, (Json{{"ok", true}, {"aviso", "Configuração salva, mas: Dia da semana desconhecido: Terça"}}));
  // Both earlier tasks are gone although the new schedule was refused, since removal precedes
  // validation: no backup stays scheduled.
  EXPECT_EQ(cron.listar(), "15 3 * * * /usr/bin/true # do usuario\n");

  EXPECT_EQ(salvar({{"ativo", false}, {"dias_semanais", "Sexta"}}), (Json{{"ok", true}}));
  EXPECT_EQ(cron.listar(), "15 3 * * * /usr/bin/true # do usuario\n");
}
