// Emissão fiscal na janela de verdade contra as bibliotecas simuladas: o certificado escolhido
// pelo diálogo de abrir e testado, o status da SEFAZ, e a nota de saída com prévia, transmissão
// (autorizada), DANFE em PDF e cancelamento com a justificativa; a NFS-e transmitida do
// formulário dela. O que a tela mostra é conferido com o registro gravado.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/database/database.hpp"
#include "tests/apoio/certificado_a1.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelta::Decimal;
using quelta::Valor;

// Drives one fiscal run from seeded rows to cancelled note. The test writes a company, a sales
// note and an NFS-e straight into the database, works on them through the window, then compares
// the screen with the records read through the api. preparar_dados must run before the screens are
// opened, and what it returns is what desfazer needs to put the database back. The password below
// both protects the generated certificate and goes into the company row, so the two uses have to
// stay equal.
const char* const SENHA_A1 = "balcao2026";

// Os bancos são os mesmos para todos os testes da janela: o que este muda na empresa volta ao
// que era, e a nota e a NFS-e dele saem no fim.
const char* const COLUNAS_DA_EMPRESA[] = {"razao_social", "cnpj", "uf", "codigo_ibge_municipio", "inscricao_municipal",
                                          "caminho_certificado", "senha_certificado", "nfse_ativa",
                                          "proximo_numero_nfe", "proximo_numero_rps"};

// What desfazer needs: the company's column values read before any change, whether the company row
// had to be created, and the ids of the seeded documents.
struct Dados {
  std::vector<std::pair<std::string, Valor>> empresa_antes;
  bool empresa_nova = false;
  int64_t nota = 0, nfse = 0;
};

// Everything goes through one session and a single commit at the end, so the window finds the
// company, the note with its item and the NFS-e together.
Dados preparar_dados() {
  Dados d;
  auto s = quelta::database::nova_sessao();
  auto e = s.consulta("empresas").ordenar("id").primeiro();
  // Recorded before the next line fills e; after that, a created row could no longer be told from
  // an existing one.
  d.empresa_nova = !e;
  if (!e) e = s.novo("empresas");
  // The snapshot comes before the first definir. It also takes the numbering columns, which this
  // function leaves alone, so desfazer can put them back after the transmissions.
  for (const char* c : COLUNAS_DA_EMPRESA) d.empresa_antes.emplace_back(c, e->valor(c));
  // The script picks only the certificate file and never types its password, so the password has
  // to be in the row already. The CNPJ is the same one used in the generated certificate's name.
  for (auto [k, v] : {std::pair{"razao_social", "Padaria Zivozo Ltda"}, {"cnpj", "11222333000181"}, {"uf", "SP"},
                      {"codigo_ibge_municipio", "3550308"}, {"inscricao_municipal", "998877"}, {"caminho_certificado", ""},
                      {"senha_certificado", SENHA_A1}})
    e->definir(k, v);
  e->definir("nfse_ativa", Valor(true));
  auto n = s.novo("notas_saida");
  n.definir("numero", "321");
  n.definir("forma_pagamento", "Dinheiro");
  n.definir("valor_produtos", Decimal::de_texto("12"));
  n.definir("valor_total", Decimal::de_texto("12"));
  // The item below stores the note's id, so the note is flushed first to have one.
  s.flush();
  auto i = s.novo("itens_nota_saida");
  i.definir("nota_saida_id", Valor(n.id()));
  i.definir("descricao", "Pão de queijo");
  // 4 x 3 = 12, matching the item's total and both totals on the note.
  i.definir("quantidade", Decimal::de_texto("4"));
  i.definir("valor_unitario", Decimal::de_texto("3"));
  i.definir("valor_total", Decimal::de_texto("12"));
  auto f = s.novo("nfse_documentos");
  f.definir("tomador_nome", "Maria Souza");
  f.definir("tomador_cpf_cnpj", "52998224725");
  f.definir("discriminacao", "Conserto de forno");
  f.definir("valor_servicos", Decimal::de_texto("300"));
  s.commit();
  d.nota = n.id();
  d.nfse = f.id();
  return d;
}

// Items go before the note they point to. The company is then read again, and either removed, if
// it was created for this run, or given back its saved columns.
void desfazer(const Dados& d) {
  auto s = quelta::database::nova_sessao();
  s.executar("DELETE FROM itens_nota_saida WHERE nota_saida_id = ?", {Valor(d.nota)});
  s.executar("DELETE FROM notas_saida WHERE id = ?", {Valor(d.nota)});
  s.executar("DELETE FROM nfse_documentos WHERE id = ?", {Valor(d.nfse)});
  s.limpar();
  auto e = s.consulta("empresas").ordenar("id").recarregar().primeiro();
  if (d.empresa_nova) s.excluir(*e);
  else
    for (const auto& [c, v] : d.empresa_antes) e->definir(c, v);
  s.commit();
}

// js returns its result as JSON, so a string arrives in quotes and is parsed to drop them. With no
// form open the result is an empty string.
std::string status_do_form(Janela& j) {
  return json::parse(js(j, "(document.querySelector('#doc-form [name=status]')||{}).value||''")).get<std::string>();
}

// Opens the row by its id with a double click, then waits for the transmit button, so the document
// must still offer transmission. Callers can use the form's actions right after.
void abrir_documento(Janela& j, const std::string& tela, const std::string& titulo, int64_t id) {
  abrir_tela(j, tela, titulo);
  const std::string linha = "document.querySelector('#doc-tabela tbody tr[data-id=\"" + std::to_string(id) + "\"]')";
  ASSERT_TRUE(esperar_js(j, linha));
  js(j, linha + ".dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
  ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-acoes [data-fiscal=transmitir]')"));
}

TEST(FiscalEmissao, CertificadoStatusENotaAutorizadaECancelada) {
  // The process id in the name keeps simultaneous runs from sharing a folder.
  const fs::path pasta = fs::path("/tmp") / ("qzfisc" + std::to_string(getpid()));
  fs::create_directories(pasta);
  const fs::path a1 = pasta / "a1.pfx";
  apoio::gerar_certificado_a1(a1, SENHA_A1, "PADARIA ZIVOZO LTDA:11222333000181", 200);
  // Set before the program opens, so that it is already in place when the fiscal screens are used.
  setenv("QUELTA_ACBR_DIR", (fs::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
  abrir_programa([&](Janela& j, VevazoApi& api) {
    const Dados dados = preparar_dados();
    // Também quando uma conferência para o roteiro no meio.
    struct Desfazer {
      // A reference is enough: locals are destroyed in reverse order, so dados outlives this
      // guard.
      const Dados& d;
      ~Desfazer() { desfazer(d); }
    } desfazer_no_fim{dados};
    entrar(j, "admin", SENHA_ADMIN);

    abrir_tela(j, "fiscal", "Situação fiscal");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#escolher-certificado')"));
    clicar(j, "#escolher-certificado");
    escolher_no_dialogo("Certificado digital A1", a1.string());
    ASSERT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('#avisos-fiscais li')).some(function(l){"
                              "return l.textContent.indexOf('Certificado digital') >= 0 && l.textContent.indexOf('Válido até') >= 0;})", 20s))
        << texto(j, "#avisos-fiscais");
    clicar(j, "#testar-certificado");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#certificado-resultado')||{}).textContent.indexOf('Certificado da empresa, válido.') >= 0"))
        << texto(j, "#certificado-resultado");
    clicar(j, "[data-modelo='55']");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#sefaz-resultado')||{}).textContent !== ''"));
    EXPECT_EQ(texto(j, "#sefaz-resultado"), "Status NF-e (55): Servico (107): Serviço em Operação");
    capturar("fiscal_certificado_e_sefaz.png");

    abrir_documento(j, "documento:notas_saida", "NF-e / NFC-e de Saída", dados.nota);
    clicar(j, "#doc-acoes [data-fiscal=previa]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#fiscal-previa-texto')"));
    EXPECT_NE(texto(j, "#fiscal-previa-texto").find("xProd = Pão de queijo"), std::string::npos);
    clicar(j, "#fiscal-previa .painel-rodape button");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#fiscal-previa')"));

    clicar(j, "#doc-acoes [data-fiscal=transmitir]");
    // The cancel button is the sign that the authorization has reached the form; the status is
    // read only after it.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-acoes [data-fiscal=cancelar]')", 20s)) << texto(j, "#aviso");
    EXPECT_EQ(status_do_form(j), "Autorizada");
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(texto(j, "#aviso").rfind("Transmitir à SEFAZ: Autorizada (100)", 0), 0u) << texto(j, "#aviso");
    const json nota = api.chamar("obter_documento", json::array({"notas_saida", dados.nota}))["registro"];
    EXPECT_EQ(nota["status"], "Autorizada");
    // An NF-e access key has 44 digits.
    EXPECT_EQ(nota["chave"].get<std::string>().size(), 44u);
    EXPECT_EQ(json::parse(js(j, "document.querySelector('#doc-form [name=chave]').value")), nota["chave"]);
    capturar("fiscal_nota_autorizada.png");

    clicar(j, "#doc-acoes [data-fiscal=pdf]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.indexOf('DANFE salvo em') === 0"));
    // What follows the fixed prefix is the path of the saved file.
    const std::string pdf = texto(j, "#aviso").substr(std::string("DANFE salvo em ").size());
    EXPECT_TRUE(fs::is_regular_file(pdf)) << pdf;

    clicar(j, "#doc-acoes [data-fiscal=cancelar]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#fiscal-justificativa')"));
    // Outer spaces do not count: "desistiu" has 8 characters, under the minimum of 15, so the
    // button stays disabled. The next text has 26 and enables it.
    digitar(j, "#fiscal-justificativa", "   desistiu    ");
    EXPECT_EQ(js(j, "document.querySelector('#fiscal-confirmar-cancelamento').disabled"), "true");
    EXPECT_EQ(texto(j, "#fiscal-justificativa-contagem"), "8 de no mínimo 15 caracteres.");
    digitar(j, "#fiscal-justificativa", "Cliente desistiu da compra");
    EXPECT_EQ(js(j, "document.querySelector('#fiscal-confirmar-cancelamento').disabled"), "false");
    clicar(j, "#fiscal-confirmar-cancelamento");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-form [name=status]')||{}).value === 'Cancelada'", 20s)) << texto(j, "#aviso");
    EXPECT_FALSE(existe(j, "#doc-acoes [data-fiscal=cancelar]"));
    // Read again through the api, since the form alone would not show that the cancellation was
    // recorded.
    EXPECT_EQ(api.chamar("obter_documento", json::array({"notas_saida", dados.nota}))["registro"]["status"], "Cancelada");
    capturar("fiscal_nota_cancelada.png");
    clicar(j, "#doc-cancelar");

    abrir_documento(j, "documento:nfse", "NFS-e", dados.nfse);
    clicar(j, "#doc-acoes [data-fiscal=transmitir]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-form [name=status]')||{}).value === 'Autorizada'", 20s)) << texto(j, "#aviso");
    const json nfse = api.chamar("obter_documento", json::array({"nfse", dados.nfse}))["registro"];
    EXPECT_EQ(nfse["status"], "Autorizada");
    // preparar_dados gives the NFS-e no RPS number, so a positive one is expected only after
    // transmission.
    EXPECT_GT(nfse["rps_numero"].get<int64_t>(), 0);
    EXPECT_EQ(nfse["numero"], nfse["rps_numero"]);
    EXPECT_TRUE(existe(j, "#doc-acoes [data-fiscal=cancelar]"));
    capturar("fiscal_nfse_autorizada.png");
    clicar(j, "#doc-cancelar");
  });
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("QUELTA_ACBR_DIR");
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace teste_janela
