// Telas do sistema na janela de verdade com a ponte de verdade: situação fiscal, backup e
// agendamento, caixa operado pelo console, e-mail, impressora e sincronização com um PostgreSQL.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "core/services/sistema/sistema_service.hpp"
#include "tests/apoio/crontab_provisorio.hpp"
#include "tests/apoio/postgres.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/apoio/smtp_local.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Situação fiscal: as bibliotecas achadas numa pasta (uma de verdade com a versão dela, um
// arquivo que não é biblioteca com o motivo, uma que falta) e uma pendência do cadastro corrigida
// ali mesmo, pelo campo que o esquema das configurações descreve.
TEST(Telas, SituacaoFiscalMostraAsBibliotecasECorrigeUmaPendencia) {
  // The process id in the folder name keeps two test runs on the same machine from writing to and
  // deleting each other's libraries.
  const fs::path dlls = fs::temp_directory_path() / ("quelta_pagina_acbr_" + std::to_string(getpid()));
  fs::create_directories(dlls);
  // A leftover folder from an earlier process with the same id may already hold this library.
  // Without overwrite_existing, copy_file would throw on the existing file and the test would stop
  // before opening the window.
  fs::copy_file(fs::path(QUELTA_BUILD) / "lib" / "acbr" / "ACBrNFe64.dll", dlls / "ACBrNFe64.dll",
                fs::copy_options::overwrite_existing);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
  // text is on disk before the program looks at the folder.
  std::ofstream(dlls / "ACBrPosPrinter64.dll") << "isto não é uma biblioteca";
  // The variable has to be set before abrir_programa, so that the program already finds this
  // folder when it looks for its libraries. The last argument replaces a value inherited from the
  // shell.
  setenv("QUELTA_ACBR_DIR", dlls.c_str(), 1);
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // Clearing the state code first guarantees that the pending item exists, whatever an earlier
    // test stored in the same settings.
    ASSERT_EQ(api.chamar("salvar_configuracao", json::array({"empresa", {{"uf", ""}}}))["ok"], true);
    abrir_tela(j, "fiscal", "Situação fiscal");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-bibliotecas')"));
    // This string is a JavaScript function without its arguments. Each use appends the module and
    // the zero-based column, so celula + "('nfe',2)" reads the third cell of the row whose
    // data-modulo is nfe. The result comes back as JSON text, hence the json::parse around each
    // call.
    const std::string celula = "(function(m,c){return document.querySelector('#tabela-bibliotecas tr[data-modulo=\"'+m+'\"]')"
                               ".children[c].textContent;})";
    EXPECT_EQ(json::parse(js(j, celula + "('nfe',2)")), "Encontrada");
    EXPECT_EQ(json::parse(js(j, celula + "('nfe',3)")), "1.0.0.0-simulado");
    // No file was put in the folder for this module, so its row covers the third case: neither
    // loaded nor broken, just absent.
    EXPECT_EQ(json::parse(js(j, celula + "('nfse',2)")), "Não encontrada");
    EXPECT_EQ(json::parse(js(j, celula + "('posprinter',3)")), "Não carrega");
    // rfind with position 0 matches only at the start, so this is a "begins with" test. What
    // follows the last colon is the reason for the load failure, and its wording is left out of
    // the comparison.
    EXPECT_EQ(texto(j, ".fiscal-erro-modulo[data-modulo=posprinter]").rfind("ACBrPosPrinter64.dll: Falha ao carregar ACBrPosPrinter64.dll: ", 0), 0u);

    ASSERT_TRUE(esperar_js(j, "document.querySelector('#avisos-fiscais li[data-campo=uf] .fiscal-corrigir')"));
    EXPECT_EQ(texto(j, "#avisos-fiscais li[data-campo=uf] .fiscal-aviso-detalhe"), "UF não preenchida.");
    capturar("situacao_fiscal.png");
    js(j, "document.querySelector('#tabela-bibliotecas').scrollIntoView();true");
    capturar("situacao_fiscal_bibliotecas.png");
    clicar(j, "#avisos-fiscais li[data-campo=uf] .fiscal-corrigir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.fiscal-correcao input[name=uf]')"));
    digitar(j, ".fiscal-correcao input[name=uf]", "SP");
    // requestSubmit goes through validation and fires the submit event, as the form's own button
    // would; a plain submit() would bypass the page's handler.
    js(j, "document.querySelector('.fiscal-correcao').requestSubmit();true");
    // The list itself must be present as well as the item absent. With the second condition alone,
    // the wait could end while the list is being redrawn and nothing is on the page yet.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#avisos-fiscais') && "
                              "!document.querySelector('#avisos-fiscais li[data-campo=uf]')"));
    // The value is read back through the bridge, which proves that the correction was stored and
    // not merely hidden from the list.
    EXPECT_EQ(api.chamar("ler_configuracao", json::array({"empresa"}))["dados"]["uf"], "SP");
    // As outras pendências continuam na lista, cada uma com o seu campo.
    EXPECT_TRUE(existe(j, "#avisos-fiscais li[data-campo=cnpj] .fiscal-corrigir"));
  });
  // A failed ASSERT inside the lambda returns from the lambda and not from the test, so this
  // cleanup still runs. The variable has to go because later tests in the same process would
  // otherwise look for libraries in a deleted folder. The error_code overload keeps a failed
  // removal from throwing.
  unsetenv("QUELTA_ACBR_DIR");
  std::error_code e;
  fs::remove_all(dlls, e);
}

// A janela com o título dado, esperando por ela até o prazo.
std::optional<unsigned long> achar_janela_em(std::chrono::milliseconds prazo, const std::string& titulo) {
  // The predicate stores what it finds in w on each attempt, so the last search is also the
  // result. When the deadline passes without a match, w is still empty and the caller must check
  // it before using it.
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); }, prazo);
  return w;
}

// Fecha o diálogo nativo com esse título, como quem desiste dele, e dá tempo à página de reagir.
void desistir_do_dialogo(const std::string& titulo) {
  // A failed ASSERT here leaves only this helper, and the calling test goes on to its next line.
  // The fixed pause is there because a cancelled dialog is expected to change nothing, so the page
  // offers no condition to wait for.
  const auto d = achar_janela_em(20s, titulo);
  ASSERT_TRUE(d) << titulo;
  pedir_fechamento(*d);
  std::this_thread::sleep_for(500ms);
}

// Backup feito e restaurado pela tela, com a confirmação e a cópia de segurança, e o agendamento
// gravado virando tarefas no crontab (de verdade, num spool provisório).
TEST(Telas, BackupFeitoERestauradoEAgendamentoQueAgenda) {
  apoio::CrontabProvisorio cron;
  apoio::PastaTemporaria destino("quelta_pagina_backup_");
  fs::path banco;
  {
    // The inner block ends this session once the path is known, so it is not holding the database
    // when the sqlite command and the program open the same file.
    quelta::database::Sessao s = quelta::database::nova_sessao();
    banco = quelta::sistema::banco_em_uso(s);
  }
  // The marca table tells which state of the data a file holds. It is emptied before the insert,
  // so it has exactly one row and SELECT v returns a single word. The backup is taken with "antes"
  // and the database is changed to "depois" afterwards; after restoring, the database must read
  // "antes" and the automatic copy "depois".
  auto marcar = [&](const std::string& v) {
    apoio::sqlite(banco, "CREATE TABLE IF NOT EXISTS marca(v TEXT); DELETE FROM marca; INSERT INTO marca VALUES('" + v + "')");
  };
  marcar("antes");
  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "backup", "Backup");
    // A pasta pelo diálogo nativo, digitada como o usuário faria; fechar o diálogo não muda nada.
    const fs::path escolhida = "/tmp/qzpasta" + std::to_string(getpid() % 100000);
    // The folder must exist for the dialog to accept it. Its name has just lowercase letters,
    // digits and slashes, so each character maps to one plain key. The process id is cut to five
    // digits at most: 1234567 gives /tmp/qzpasta34567.
    fs::create_directories(escolhida);
    clicar(j, "#backup-escolher");
    {
      const auto d = achar_janela_em(20s, "Escolher pasta");
      ASSERT_TRUE(d);
      // Key presses go to the window that has the focus, so the dialog is focused first and given
      // time to settle. Typed too early, the first characters would be lost or land in the main
      // window.
      focar(*d);
      std::this_thread::sleep_for(700ms);
      // A primeira barra abre o campo de local do diálogo; o resto vai para ele, tecla a tecla.
      teclar("slash");
      std::this_thread::sleep_for(600ms);
      // substr(1) drops the leading slash, which was already typed to open the location field, and
      // a final slash is added. The slash is sent by its key name and other characters as
      // themselves: /tmp/qzpasta12 becomes t, m, p, slash, q and so on up to 2, slash. The short
      // pause lets the field keep up.
      for (char ch : escolhida.string().substr(1) + "/") {
        teclar(ch == '/' ? "slash" : std::string(1, ch));
        std::this_thread::sleep_for(40ms);
      }
      std::this_thread::sleep_for(300ms);
      teclar("Return");
    }
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-pasta').value === " + q(escolhida.string())))
        << valor(j, "#backup-pasta");
    fs::remove_all(escolhida);
    clicar(j, "#backup-escolher");
    desistir_do_dialogo("Escolher pasta");
    EXPECT_TRUE(existe(j, "#backup-erro[hidden]")) << texto(j, "#backup-erro");
    digitar(j, "#backup-pasta", destino.caminho().string());
    // The listener has to be in place before the click, since progress events sent earlier are not
    // replayed. It collects the details in a window variable that is read after the backup ends,
    // and the closing true gives the script a simple value to return.
    js(j, "window.progressoVisto=[];document.addEventListener('quelta:progresso-backup',function(e){window.progressoVisto.push(e.detail);});true");
    clicar(j, "#backup-executar");
    // The same element shows both successes and errors, so the wait looks at its data-tipo. On a
    // timeout the text is printed, which shows the refusal that came instead.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-erro').dataset.tipo === 'sucesso'")) << texto(j, "#backup-erro");
    EXPECT_EQ(texto(j, "#backup-erro").rfind("Backup gerado em " + destino.caminho().string() + "/quelta_", 0), 0u);
    // O sistema avisa o progresso da cópia pela janela; o último aviso é o da cópia completa.
    const json visto = json::parse(js(j, "window.progressoVisto"));
    // This must stop the test when no event arrived, because back() on an empty array is undefined
    // behaviour.
    ASSERT_FALSE(visto.empty());
    EXPECT_EQ(visto.back()["copiadas"], visto.back()["total"]);
    EXPECT_GT(visto.back()["total"].get<int>(), 0);
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#backup-lista tr[data-caminho]').length === 1"));
    // The row carries the full path of the backup. Using it, the next check opens that file
    // directly with sqlite and confirms its content independently of the screen.
    const std::string caminho = json::parse(js(j, "document.querySelector('#backup-lista tr[data-caminho]').dataset.caminho"));
    EXPECT_EQ(apoio::sqlite(caminho, "SELECT v FROM marca"), "antes");
    EXPECT_EQ(texto(j, "#backup-lista tr[data-caminho] .selo"), "Disponível");
    capturar("backup.png");

    // Changing the mark after the backup makes the two states different. Without this, a restore
    // that did nothing would also leave "antes" in the database and pass.
    marcar("depois");
    clicar(j, "#backup-lista tr[data-caminho] .acao-restaurar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_NE(texto(j, "#modal-mensagem").find("cópia de segurança"), std::string::npos);
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-restauracao').hidden === false"));
    const std::string resultado = texto(j, "#backup-restauracao");
    EXPECT_EQ(resultado.rfind("Backup restaurado de " + caminho, 0), 0u) << resultado;
    EXPECT_NE(resultado.find("Feche e abra o sistema de novo"), std::string::npos) << resultado;
    EXPECT_EQ(apoio::sqlite(banco, "SELECT v FROM marca"), "antes");
    // The safety copy has no row to read, so its path is cut out of the message. It begins at the
    // database folder plus the fixed prefix and ends at the first ".db" from there on; the 3 keeps
    // the extension. With inicio at 40 and ".db" at 90, substr takes 53 characters, positions 40
    // to 92.
    const auto inicio = resultado.find(banco.parent_path().string() + "/quelta_pre_restauracao_");
    ASSERT_NE(inicio, std::string::npos) << resultado;
    const std::string copia = resultado.substr(inicio, resultado.find(".db", inicio) + 3 - inicio);
    EXPECT_EQ(apoio::sqlite(copia, "SELECT v FROM marca"), "depois");
    capturar("backup_restaurado.png");

    // Restaurar de um arquivo: depois da confirmação vem o diálogo de abrir; desistir nele não
    // restaura nada nem mostra erro.
    clicar(j, "#backup-restaurar-arquivo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    desistir_do_dialogo("Restaurar backup");
    // The earlier restore left its result visible in this box. Finding it hidden shows that the
    // second attempt cleared the old message and put nothing in its place.
    EXPECT_TRUE(existe(j, "#backup-restauracao[hidden]")) << texto(j, "#backup-restauracao");
    EXPECT_EQ(apoio::sqlite(banco, "SELECT v FROM marca"), "antes");

    // O agendamento: dias, horários e pasta; gravar cria uma tarefa por horário.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-agendamento input[name=dias_semanais][value=Quarta]')"));
    // Assigning checked fires no change event, so this relies on the form being read when it is
    // saved. The checkboxes are found by their value, which is the name of the weekday.
    js(j, "document.querySelector('#form-agendamento input[name=ativo]').checked=true;"
          "for (const d of ['Segunda','Quarta']) document.querySelector('#form-agendamento input[name=dias_semanais][value='+d+']').checked=true;true");
    // The times are typed loosely on purpose, with a one-digit hour and a space after the comma.
    // Saving must normalise them, and the field is expected to read "08:00,18:30" afterwards.
    digitar(j, "#form-agendamento input[name=horarios]", "8:00, 18:30");
    digitar(j, "#form-agendamento input[name=diretorio_destino]", destino.caminho().string());
    clicar(j, "#agendamento-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#agendamento-erro').dataset.tipo === 'sucesso'")) << texto(j, "#agendamento-erro");
    EXPECT_EQ(texto(j, "#agendamento-erro"), "Agendamento salvo: 2 tarefas criadas no agendador do sistema.");
    EXPECT_EQ(valor(j, "#form-agendamento input[name=horarios]"), "08:00,18:30");
    const std::string tarefas = cron.listar();
    // Crontab fields are minute, hour, day of month, month and weekday, with Monday as 1 and
    // Wednesday as 3. So 08:00 becomes "0 8 * * 1,3" and 18:30 becomes "30 18 * * 1,3". The space
    // at the end of the searched text closes the weekday list, so "1,3,5" would not match.
    EXPECT_NE(tarefas.find("0 8 * * 1,3 "), std::string::npos) << tarefas;
    EXPECT_NE(tarefas.find("30 18 * * 1,3 "), std::string::npos) << tarefas;
    js(j, "document.querySelector('#form-agendamento').scrollIntoView();true");
    capturar("backup_agendamento.png");

    // Sem nenhum dia marcado: a configuração fica gravada, a página é avisada e nenhuma tarefa fica.
    digitar(j, "#form-agendamento input[name=horarios]", "07:00");
    js(j, "document.querySelector('#form-agendamento input[name=dias_semanais][value=Segunda]').checked=false;"
          "document.querySelector('#form-agendamento input[name=dias_semanais][value=Quarta]').checked=false;true");
    clicar(j, "#agendamento-salvar");
    // The type here is "aviso" and not "sucesso": the settings were stored but nothing could be
    // scheduled. Waiting for the type also avoids reading the success text left by the previous
    // save.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#agendamento-erro').dataset.tipo === 'aviso'")) << texto(j, "#agendamento-erro");
    EXPECT_EQ(texto(j, "#agendamento-erro"),
              "Configuração salva, mas: Selecione ao menos um dia da semana para agendar o backup.");
    // An empty listing means that the two tasks from the first save were removed too, so no old
    // schedule goes on running against the new settings.
    EXPECT_EQ(cron.listar(), "");
  });
}

// Pelo quelta-console, como o PDV faria pela ponte: um caixa aberto num terminal, uma sangria e
// o fechamento cego com falta. A recusa sem tratamento não diz quanto era esperado; o histórico
// da gerência mostra a sessão com a diferença tratada, o caixa ainda aberto em destaque e os
// movimentos; a auditoria traz a diferença e o monitor o terminal.
json console(const std::vector<json>& chamadas) {
  // Each call becomes one line of JSON on the console's input and each non-empty output line is
  // parsed as one reply. Callers rely on the replies following the order of the calls, so r[1]
  // answers the second call. A line that is not JSON makes json::parse throw and fails the test.
  std::string entrada;
  for (const json& c : chamadas) entrada += c.dump() + "\n";
  // The calls go through a file redirected to the input, which keeps their quotes and accents out
  // of the shell command. The temporary stream closes the file at the end of its statement, before
  // the console starts reading.
  const fs::path arquivo = fs::temp_directory_path() / ("quelta_console_caixa_" + std::to_string(getpid()));
  std::ofstream(arquivo) << entrada;
  const std::string saida = apoio::executar(apoio::aspas_shell(std::string(QUELTA_BUILD) + "/quelta-console") +
                                            " < " + apoio::aspas_shell(arquivo.string()));
  fs::remove(arquivo);
  json respostas = json::array();
  std::istringstream linhas(saida);
  for (std::string l; std::getline(linhas, l);)
    if (!l.empty()) respostas.push_back(json::parse(l));
  return respostas;
}

// The order of the parts matters. The first check needs a database with no terminal registered,
// the middle part creates one and uses it, and the last check reopens the same form to see the
// option that has now appeared. A terminal left over from another test would break the first
// check.
TEST(Telas, CaixaAbertoSangradoEFechadoNoCegoPeloConsoleApareceNoHistorico) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // Sem PDV cadastrado, a forma de pagamento não oferece a restrição a PDVs selecionados.
    abrir_tela(j, "cadastro:formas_pagamento", "Gerenciar Formas de Pagamento");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#campo-escopo option[value=Todos]')"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-nome=terminais] .conjunto-vazio')"));
    EXPECT_FALSE(existe(j, "#campo-escopo option[value=Selecionar]"));
    clicar(j, "#form-cancelar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // O PDV pela ponte, com o console: configuração, terminal, abertura, sangria e fechamento.
    const json entrar_console = json::array({"entrar", "admin", SENHA_ADMIN});
    // Each console run is a new process, so it has to log in again and r[0] is the reply to that
    // login. The identifier is sent as " pdv01 " with spaces and lowercase letters; the history
    // further down must show it as "PDV01".
    json r = console({entrar_console,
                      json::array({"salvar_configuracao", "parametros", {{"fechamento_cego", true}}}),
                      json::array({"salvar_registro", "terminais", {{"nome", "Frente"}, {"identificador", " pdv01 "}}})});
    // The size is asserted before indexing, so a console that stopped early fails here with its
    // replies printed instead of reading past the end of the array.
    ASSERT_EQ(r.size(), 3u) << r.dump();
    ASSERT_EQ(r[1]["ok"], true) << r[1].dump();
    ASSERT_EQ(r[2]["ok"], true) << r[2].dump();
    const int64_t terminal = r[2]["registro"]["id"];
    r = console({entrar_console, json::array({"abrir_caixa", "100,00", terminal})});
    ASSERT_EQ(r[1]["ok"], true) << r[1].dump();
    const int64_t caixa = r[1]["caixa"]["id"];
    EXPECT_FALSE(r[1]["caixa"].contains("saldo_dinheiro"));  // cego: o esperado não vai ao operador
    // The opening 100,00 less the withdrawal of 30 leaves 70,00 expected, and 65,00 is counted, a
    // shortage of 5,00. The first closing gives no treatment for it and is refused, which must
    // leave the session open, because the second closing repeats the same count with a treatment
    // and succeeds.
    r = console({entrar_console, json::array({"sangria_caixa", caixa, "30", "Depósito"}),
                 json::array({"fechar_caixa", caixa, "65,00"}),
                 json::array({"fechar_caixa", caixa, "65,00", "DescontarOperador", "Conferido às 18h"})});
    ASSERT_EQ(r.size(), 4u) << r.dump();
    EXPECT_EQ(r[1]["ok"], true) << r[1].dump();
    EXPECT_EQ(r[2]["erro"], "Há diferença no valor contado — escolha como tratá-la antes de fechar.");
    ASSERT_EQ(r[3]["ok"], true) << r[3].dump();
    EXPECT_DOUBLE_EQ(r[3]["diferenca"].get<double>(), -5.0);

    // Outro caixa do mesmo operador, ainda aberto: tem de aparecer em destaque.
    ASSERT_EQ(api.chamar("abrir_caixa", json::array({"0"}))["ok"], true);
    abrir_tela(j, "historico_caixas", "Histórico de caixas");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-caixas tbody tr[data-id]').length === 2"));
    EXPECT_EQ(texto(j, "#caixas-abertas .painel-valor"), "1");
    EXPECT_EQ(texto(j, "#caixas-com-diferenca .painel-valor"), "1");
    EXPECT_TRUE(existe(j, "#tabela-caixas tbody tr.caixa-aberta"));
    const std::string fechada = "#tabela-caixas tbody tr[data-id=\"" + std::to_string(caixa) + "\"]";
    // The selector itself contains double quotes, so q turns it into a quoted JavaScript string
    // before it goes into the script. The cells come back as an array of texts and are then
    // checked by zero-based column.
    const json celulas = json::parse(js(j, "Array.from(document.querySelector(" + q(fechada) +
                                               ").children).map(function(td){return td.textContent;})"));
    EXPECT_EQ(celulas[1], "PDV01");
    EXPECT_EQ(celulas[5], "R$ 100,00");
    EXPECT_EQ(celulas[6], "R$ 65,00");
    EXPECT_EQ(celulas[7], "-R$ 5,00");
    // The treatment was sent as the code DescontarOperador, and the screen must translate it into
    // a readable label.
    EXPECT_EQ(celulas[8], "Descontar do operador");
    clicar(j, fechada);
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-movimentos tbody tr').length === 3"));
    // The script's result is compared as compact JSON text, so the order of the movements is
    // checked together with their values. The raw string avoids escaping the quotes; the
    // parentheses in "(contado)" do not end it because no quote follows them.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#tabela-movimentos tbody tr')).map(function(tr){"
                    "return tr.children[1].textContent + ' ' + tr.children[4].textContent;})"),
              R"(["Abertura R$ 100,00","Sangria R$ 30,00","Fechamento (contado) R$ 65,00"])");
    capturar("historico_caixas.png");

    abrir_tela(j, "auditoria", "Auditoria");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-auditoria tbody tr').length === 1"));
    // The audit entry keeps the internal form, 5.00 with a point and the treatment's code, unlike
    // the formatted values in the history. There is exactly one row because the openings and the
    // withdrawal add none to this list.
    EXPECT_EQ(js(j, "document.querySelector('#tabela-auditoria tbody tr').children[6].textContent"),
              q("Caixa " + std::to_string(caixa) + ": falta de 5.00 tratada como DescontarOperador"));
    // O filtro de ação e uma data malformada, que o sistema recusa com a frase dele.
    js(j, "document.querySelector('#auditoria-acao').value='CupomCancelado';true");
    clicar(j, "#auditoria-filtrar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-auditoria td.vazio')"));
    // 31 February has the right shape but does not exist, so the refusal depends on checking the
    // calendar and not just the format.
    digitar(j, "#auditoria-inicio", "31/02/2026");
    clicar(j, "#auditoria-filtrar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#auditoria-erro').hidden === false"));
    capturar("auditoria.png");

    {  // um alerta interno pendente, que o monitor mostra e deixa resolver
      // The commit makes the alert visible to the sessions the program opens, and the block
      // releases this one before the screen is loaded.
      quelta::database::Sessao s = quelta::database::nova_sessao();
      quelta::sistema::registrar_alerta(s, "backup", "Backup atrasado", "O último backup tem 3 dias.");
      s.commit();
    }
    abrir_tela(j, "monitor", "Monitor de PDVs");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-monitor tbody tr[data-id]').length === 1"));
    // The terminal was used through the console calls, yet the monitor must still say that it
    // never connected: opening and closing a cash session does not count as a connection.
    EXPECT_EQ(js(j, "document.querySelector('#tabela-monitor tbody tr').children[3].textContent"), q("Nunca conectou"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-alertas .alerta-resolver')"));
    EXPECT_NE(texto(j, "#tabela-alertas tbody tr").find("Backup atrasado"), std::string::npos);
    capturar("monitor_alertas.png");
    clicar(j, "#tabela-alertas .alerta-resolver");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-alertas td.vazio')"));
    // The resolved alert has left the screen but is still returned by this call with resolvido
    // set, so resolving marks the record and does not delete it.
    EXPECT_EQ(api.chamar("listar_alertas", json::array({true}))["alertas"][0]["resolvido"], true);

    // Com um PDV cadastrado, a forma de pagamento pode ser restrita a ele, escolhido pelo nome.
    abrir_tela(j, "cadastro:formas_pagamento", "Gerenciar Formas de Pagamento");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#campo-escopo option[value=Selecionar]')"));
    // The option's value is the terminal's id, as returned by the console, while the operator sees
    // its name. Both are checked, since either could be wrong on its own.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=terminais][value=\"" + std::to_string(terminal) + "\"]')"));
    EXPECT_TRUE(esperar_js(j, "document.querySelector('[data-nome=terminais]').textContent.includes('Frente')"));
    clicar(j, "#form-cancelar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    abrir_tela(j, "computador", "Resumo do computador");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-item=memoria] dd')"));
    // The content depends on the machine running the test, so the only requirement is that it is
    // not empty.
    EXPECT_NE(texto(j, "[data-item=sistema_operacional] dd"), "");
    capturar("resumo_computador.png");
  });
}

TEST(Telas, EmailTestadoNaConfiguracaoEListagemEnviadaPorEmail) {
  // The folder is declared before the mail server that uses it. Destruction runs in reverse order,
  // so the server goes first and its folder last. The same folder later receives the attachments
  // taken out of the message.
  apoio::PastaTemporaria tmp("quelta_pagina_email_");
  apoio::SmtpLocal smtp(tmp.caminho() / "caixa", apoio::ModoSmtp::Claro);
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // The settings are saved through the bridge while the page stays open, so changing the port
    // needs no typing. The button must therefore test the stored settings: after configurar(1),
    // the same click has to report localhost:1.
    auto configurar = [&](int porta) {
      ASSERT_EQ(api.chamar("salvar_configuracao", json::array({"email", {{"smtp_host", "localhost"},
                {"smtp_porta", porta}, {"usar_ssl", false}, {"remetente", "loja@ex.com"}, {"ativo", true}}}))["ok"],
                true);
    };
    configurar(smtp.porta());
    abrir_tela(j, "configuracao:empresa", "Configurações");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-aba[data-aba=\"E-mail\"]')"));
    // O Testar só existe na aba do e-mail.
    EXPECT_FALSE(existe(j, "#email-testar"));
    clicar(j, ".config-aba[data-aba=\"E-mail\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-testar')"));
    clicar(j, "#email-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Conexão estabelecida e autenticada. (localhost:" +
                              std::to_string(smtp.porta()) + ")'")) << texto(j, "#aviso");
    capturar("email_testar.png");
    // Port 1 normally has no listener, so the connection is refused quickly and the error path is
    // exercised without stopping the local server.
    configurar(1);
    clicar(j, "#email-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#config-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#config-erro"),
              "Não foi possível conectar em localhost:1. Verifique o endereço, a porta e se o firewall libera a saída.");
    // The working port has to be put back before the listing is sent, or the message would go to
    // the dead port as well.
    configurar(smtp.porta());

    // A listagem como a tela mostra vai anexada em PDF.
    ASSERT_EQ(api.chamar("salvar_registro", json::array({"grupos_permissao", {{"nome", "Balcão da manhã"}}}))["ok"], true);
    abrir_tela(j, "cadastro:grupos_permissao", "Gerenciar Grupos de Permissão");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length >= 1"));
    clicar(j, "#lista-enviar-email");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-janela')"));
    EXPECT_EQ(valor(j, "#email-assunto"), "Gerenciar Grupos de Permissão");
    // One valid address is mixed with an invalid one. The whole sending must be refused and the
    // window kept open; the final count of one message confirms that nothing went to the valid
    // address on this attempt.
    digitar(j, "#email-para", "ana@ex.com; sem-arroba");
    clicar(j, "#email-enviar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#email-erro"), "Endereço inválido: sem-arroba");
    digitar(j, "#email-para", "Conceição <ana@ex.com>");
    digitar(j, "#email-corpo", "Segue a lista de grupos.");
    capturar("email_enviar.png");
    clicar(j, "#email-enviar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#email-janela')")) << texto(j, "#email-erro");
    EXPECT_EQ(texto(j, "#aviso"), "E-mail enviado para Conceição <ana@ex.com>.");
  });
  // Only the corrected sending may have reached the server. The assertion also protects the access
  // to the first message below.
  ASSERT_EQ(smtp.mensagens().size(), 1u);
  const json m = apoio::ler_email(smtp.mensagens()[0], tmp.caminho());
  EXPECT_EQ(m["Subject"], "Gerenciar Grupos de Permissão");
  EXPECT_EQ(m["texto"], "Segue a lista de grupos.");
  ASSERT_EQ(m["anexos"].size(), 1u);
  EXPECT_EQ(m["anexos"][0]["tipo"], "application/pdf");
  // The file name comes from the title in lowercase, with hyphens for spaces and the accent kept.
  // What follows the last hyphen is not compared.
  EXPECT_EQ(m["anexos"][0]["nome"].get<std::string>().rfind("gerenciar-grupos-de-permissão-", 0), 0u);
  // The final hyphen makes pdftotext write to standard output, so the text of the attachment can
  // be searched for the group created above.
  const std::string texto_pdf =
      apoio::executar("pdftotext " + apoio::aspas_shell(m["anexos"][0]["arquivo"].get<std::string>()) + " -");
  EXPECT_NE(texto_pdf.find("Balcão da manhã"), std::string::npos) << texto_pdf;
}

// A impressora do caixa pela tela: a porta escolhida entre as que a biblioteca enxerga, a página
// de teste, o cupom de uma venda da lista e o comprovante de um pedido aberto, todos chegando à
// porta (um arquivo, na impressora simulada); e a impressora que falha virando aviso.
TEST(Telas, ImpressoraConfiguradaTesteCupomDaVendaEComprovanteDoPedido) {
  const fs::path pasta = fs::temp_directory_path() / ("quelta_pagina_impressora_" + std::to_string(getpid()));
  fs::create_directories(pasta);
  // The port is an ordinary file, so whatever is printed can be read back. The scenario file tells
  // the simulated library what to answer, and the diary is where it records the calls it received.
  const fs::path porta = pasta / "termica.txt", cenario = pasta / "cenario.ini", diario = pasta / "diario.txt";
  // The simulated library answers the port search with names separated by bars, and the list ends
  // with one. The screen must still offer exactly two ports, without an empty third option.
  std::ofstream(cenario) << "[POS_AcharPortas]\nportas = COM1|" << porta.string() << "|\n";
  setenv("QUELTA_ACBR_DIR", (fs::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
  setenv("QUELTA_ACBR_CENARIO", cenario.c_str(), 1);
  setenv("QUELTA_ACBR_DIARIO", diario.c_str(), 1);
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "configuracao:empresa", "Configurações");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-aba[data-aba=\"Impressora\"]')"));
    clicar(j, ".config-aba[data-aba=\"Impressora\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#impressora-portas option').length === 2"));
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#impressora-portas option')).map(function(o){return o.value;})"),
              json::array({"COM1", porta.string()}).dump());
    js(j, "document.querySelector('.config-form input[name=ativo]').checked=true;true");
    // The value is copied from the second suggestion instead of from the C++ variable, so the test
    // also shows that what the list offers is accepted as a port.
    digitar(j, ".config-form input[name=porta]",
            json::parse(js(j, "document.querySelectorAll('#impressora-portas option')[1].value")).get<std::string>());
    digitar(j, ".config-form input[name=colunas]", "32");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Configurações salvas.'"));
    clicar(j, "#impressora-teste");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#impressora-teste-resultado').hidden === false"));
    EXPECT_EQ(texto(j, "#impressora-teste-resultado"), "Página de teste enviada para " + porta.string() + ".");
    js(j, "document.querySelector('#impressora-teste').scrollIntoView();true");
    capturar("impressora_teste.png");
    // The printed page states the width in use. Finding 32 there shows that the saved settings
    // reached the printer, and not just the form.
    EXPECT_NE(ler_arquivo(porta).find("Colunas: 32"), std::string::npos);

    // O cupom de uma venda que o PDV gravou, pela lista das vendas.
    const std::string banco = std::string(getenv("LOCALAPPDATA")) + "/QueltaPDV/quelta_pdv.db";
    // The sale is inserted directly with sqlite3, as data recorded outside this window. The SQL
    // sits inside shell double quotes and its values inside single quotes, so neither kind may be
    // mixed up when editing it. The number 977 is then searched for in the notice and on the
    // paper.
    ASSERT_EQ(std::system(("sqlite3 '" + banco + "' \"INSERT INTO vendas (uuid, criado_em, alterado_em, numero, data, total, "
                           "forma_pagamento) VALUES ('v-impressa', '2026-03-02 13:00:00.000000', '2026-03-02 13:00:00.000000', "
                           "977, '2026-03-02 13:00:00.000000', 8, 'Dinheiro')\"").c_str()), 0);
    abrir_tela(j, "vendas", "Vendas do PDV");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#vendas-tabela tbody tr[data-id] [data-imprimir=venda]')"));
    clicar(j, "#vendas-tabela tbody tr[data-id] [data-imprimir=venda]");
    // The empty object stands in while the notice element does not exist. Its textContent is
    // undefined, so the comparison is simply false and the wait goes on instead of raising a
    // script error.
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === " +
                              q("Cupom da venda 977 enviado para " + porta.string() + ".")));
    EXPECT_TRUE(existe(j, "#vendas-tabela tbody tr.venda-itens[hidden]")) << "imprimir não abre os itens";
    EXPECT_NE(ler_arquivo(porta).find("Venda 977"), std::string::npos);

    // A impressora que falha: aviso com a frase do operador, e a porta solta depois.
    std::ofstream(cenario, std::ios::trunc) << "[POS_Imprimir]\nretorno = -4\nmensagem = Sem papel\n";
    // The diary is deleted so that it holds just the calls made by the printing that is about to
    // fail. The calls from the test page and the first receipt would otherwise confuse the order
    // check.
    fs::remove(diario);
    clicar(j, "#vendas-tabela tbody tr[data-id] [data-imprimir=venda]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.indexOf('Falha ao imprimir em') === 0"));
    EXPECT_EQ(js(j, "document.querySelector('#aviso').dataset.tipo"), "\"alerta\"");
    capturar("impressora_falha.png");
    const std::string chamadas = ler_arquivo(diario);
    EXPECT_LT(chamadas.find("POS_Imprimir"), chamadas.find("POS_Desativar")) << chamadas;
    // Without the scenario file the simulated library goes back to succeeding, which the order's
    // receipt below needs.
    fs::remove(cenario);

    // O comprovante de um pedido aberto no formulário.
    json p = api.chamar("salvar_documento", json::array({"pedidos", {{"cliente_nome", "Empório Zazid"},
        {"itens", json::array({{{"descricao", "Farinha de trigo"}, {"quantidade", "2"}, {"preco_unitario", "7,25"}}})}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();
    abrir_tela(j, "documento:pedidos", "Pedidos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-tabela tbody tr[data-id=\"" + p["registro"]["id"].dump() + "\"]')"));
    // The double click is dispatched by script and bubbles, so it also reaches a handler attached
    // to the table or its body instead of the row.
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id=\"" + p["registro"]["id"].dump() +
              "\"]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-imprimir')"));
    clicar(j, "#doc-imprimir");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === " +
                              q("Comprovante do pedido " + p["registro"]["numero"].dump() + " enviado para " + porta.string() + ".")));
    const std::string papel = ler_arquivo(porta);
    EXPECT_NE(papel.find("PEDIDO DE VENDA (DAV)"), std::string::npos);
    EXPECT_NE(papel.find("Cliente: Empório Zazid"), std::string::npos);
    capturar("impressora_pedido.png");
    clicar(j, "#doc-cancelar");
  });
  // The variables belong to the whole process, so they are removed before the folder they point to
  // disappears. Later tests would otherwise inherit this printer's scenario.
  unsetenv("QUELTA_ACBR_DIR");
  unsetenv("QUELTA_ACBR_CENARIO");
  unsetenv("QUELTA_ACBR_DIARIO");
  std::error_code e;
  fs::remove_all(pasta, e);
}

// A tela da sincronização contra um PostgreSQL de verdade: o painel mostra o que está pendente,
// Testar confere a conexão e Sincronizar agora leva tudo, com o progresso avisado à página.
TEST(Telas, SincronizacaoTestaSincronizaEMostraOEstado) {
  // The server is created outside the lambda because it must outlive the window, and it is queried
  // directly after the window closes.
  apoio::PostgresTeste pg;
  pg.criar_banco("central");
  // libpq reads the trusted root certificate from this variable, so it has to be set before the
  // first connection; the test server's certificate is issued by its own authority.
  setenv("PGSSLROOTCERT", pg.raiz_ca().c_str(), 1);
  {
    quelta::database::Sessao s = quelta::database::nova_sessao();
    // Old settings are removed first so that the row created below is the only one the program can
    // pick up. Nothing is visible to it until the commit.
    s.executar("DELETE FROM configuracoes_sincronizacao");
    auto c = s.novo("configuracoes_sincronizacao");
    c.definir("ativo", true);
    c.definir("host", "localhost");
    c.definir("porta", int64_t{pg.porta()});
    c.definir("banco", "central");
    c.definir("usuario", "postgres");
    c.definir("senha", pg.senha());
    c.definir("dispositivo", "caixa1");
    c.definir("intervalo_minutos", int64_t{60});
    s.commit();
  }
  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "sincronizacao", "Sincronização");
    // The panel is filled in after the screen opens, so the test waits for some text before
    // comparing it.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-servidor').textContent !== ''"));
    EXPECT_EQ(texto(j, "#sinc-servidor"), "localhost:" + std::to_string(pg.porta()) + " — terminal caixa1");
    EXPECT_EQ(texto(j, "#sinc-ultima"), "Nunca");
    EXPECT_TRUE(existe(j, "#sinc-pendentes-tabelas tr[data-tabela=\"produtos\"]"));
    capturar("sincronizacao_antes.png");

    clicar(j, "#sinc-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-resultado').hidden === false"));
    // The text stops at "PostgreSQL 1", so two-digit versions from 10 to 19 match and the test is
    // not tied to one installed server.
    EXPECT_EQ(texto(j, "#sinc-resultado").rfind("Conexão estabelecida e esquema conferido. PostgreSQL 1", 0), 0u)
        << texto(j, "#sinc-resultado");

    // The listener is registered before the click so that the first phase is not missed. Each
    // event is stored as phase and table, such as "envio:produtos", and the check below requires
    // products to have passed through both directions.
    js(j, "window.fasesVistas=[];document.addEventListener('quelta:progresso-sincronizacao',"
          "function(e){window.fasesVistas.push(e.detail.fase+':'+e.detail.tabela);});true");
    clicar(j, "#sinc-agora");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-resultado').textContent.startsWith('Sincronizado')"))
        << texto(j, "#sinc-resultado");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-pendentes').textContent === '0'")) << texto(j, "#sinc-pendentes");
    EXPECT_NE(texto(j, "#sinc-ultima"), "Nunca");
    EXPECT_EQ(js(j, "window.fasesVistas.includes('envio:produtos') && window.fasesVistas.includes('recebimento:produtos')"), "true");
    EXPECT_FALSE(existe(j, "#sinc-pendentes-tabelas tr"));
    capturar("sincronizacao_depois.png");
  });
  // psql prints a true boolean as "t". Asking the server itself confirms that the products arrived
  // there, whatever the panel says.
  EXPECT_EQ(pg.psql("central", "SELECT count(*) > 0 FROM produtos"), "t");
  // The settings point to a server that ends with this test. Removing them keeps later tests on
  // the same database from trying to synchronise with it.
  quelta::database::Sessao s = quelta::database::nova_sessao();
  s.executar("DELETE FROM configuracoes_sincronizacao");
  s.commit();
}

}  // namespace
}  // namespace teste_janela
