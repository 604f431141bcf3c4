// Apurações fiscais na janela de verdade: o bem do CIAP incluído pelo cadastro, a apuração de
// ICMS de março calculada e fechada pela confirmação, abril recebendo o saldo credor que março
// transportou, e os resumos da EFD (CIAP e PIS/COFINS) do mesmo mês.
#include <gtest/gtest.h>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/database/database.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

// Nota com um item, gravada direto no banco da empresa aberto pela ponte (que os outros testes
// deste programa também usam: o teste apaga as suas notas no fim).
void nota(bool saida, const char* status, const char* emissao, const char* icms, const char* pis) {
  using namespace quelta;
  auto s = database::nova_sessao();
  // The flag picks matching tables for the note and its item, so both directions share one path.
  // The fixed number APUR is the key the cleanup at the end of the test searches for.
  auto n = s.novo(saida ? "notas_saida" : "notas_entrada");
  n.definir("numero", "APUR");
  n.definir("status", status);
  n.definir("data_emissao", Instante::de_iso(emissao));
  n.definir("valor_total", Decimal::de_texto("1000.00"));
  // The flush comes before n.id() is read, so the item can point to its note; the commit then
  // saves both together.
  s.flush();
  auto i = s.novo(saida ? "itens_nota_saida" : "itens_nota_entrada");
  i.definir(saida ? "nota_saida_id" : "nota_entrada_id", n.id());
  i.definir("descricao", "Mercadoria");
  i.definir("valor_icms", Decimal::de_texto(icms));
  i.definir("valor_pis", Decimal::de_texto(pis));
  s.commit();
}

// Escolhe o valor de um campo da competência e avisa a tela como o usuário faria.
void escolher(Janela& j, const std::string& seletor, const std::string& valor) {
  // Assigning value from a script fires no event, so change is dispatched by hand. It does not
  // bubble, so a listener must sit on the field itself or capture the event.
  js(j, "(function(){var e=document.querySelector(" + q(seletor) + ");e.value=" + q(valor) +
            ";e.dispatchEvent(new Event('change'));})();true");
}

// Takes the id without the hash. If the card is not drawn yet, texto gets null and throws, so wait
// for the screen before calling this.
std::string cartao(Janela& j, const std::string& id) { return texto(j, "#" + id + " .painel-valor"); }

TEST(Apuracao, BemDoCiapMesApuradoEFechadoESaldoNoMesSeguinte) {
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // The draft carries large amounts on purpose: if it were counted, the debits would be 1.299,00
    // instead of 300,00.
    nota(true, "Emitida", "2025-03-10T14:00:00", "300.00", "16.50");
    nota(true, "Rascunho", "2025-03-11T14:00:00", "999.00", "99.00");
    nota(false, "Escriturada", "2025-03-05T09:00:00", "500.00", "6.50");

    abrir_tela(j, "cadastro:bens_imobilizados", "CIAP — Bens do Ativo Imobilizado");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=descricao]')"));
    EXPECT_EQ(valor(j, "#form-registro input[name=numero_parcelas]"), "48");
    digitar(j, "#form-registro input[name=descricao]", "Forno a lenha");
    digitar(j, "#form-registro input[name=data_entrada]", "15/01/2025");
    digitar(j, "#form-registro input[name=valor_icms_credito]", "1.000,00");
    clicar(j, "#form-salvar");
    // The error text is read only when the wait fails; after a successful save there may be no
    // such element to read.
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    ASSERT_TRUE(esperar_js(j, linha_com("Forno a lenha") + " !== null"));

    abrir_tela(j, "apuracao_icms", "Apuração de ICMS");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#icms-situacao')"));
    escolher(j, "#apuracao-ano", "2025");
    escolher(j, "#apuracao-mes", "3");
    // The calculation answers later than the change events. Waiting for 03/2025 covers both year
    // and month, so the cards are not read from an earlier choice.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#icms-situacao').textContent.indexOf('03/2025') >= 0"));
    EXPECT_EQ(cartao(j, "icms-debitos"), "R$ 300,00");
    EXPECT_EQ(cartao(j, "icms-entradas"), "R$ 500,00");
    // One of 48 instalments: 1.000,00 / 48 = 20,83 after rounding.
    EXPECT_EQ(cartao(j, "icms-ciap"), "R$ 20,83");
    EXPECT_EQ(cartao(j, "icms-resultado-recolher"), "R$ 0,00");
    // Credits exceed debits: 500,00 + 20,83 - 300,00 = 220,83 carried forward, so nothing is due.
    EXPECT_EQ(cartao(j, "icms-resultado-transportar"), "R$ 220,83");
    EXPECT_EQ(texto(j, "#icms-situacao .selo"), "Aberta");
    EXPECT_EQ(texto(j, "#apuracao-fechar"), "Fechar apuração de 03/2025");

    clicar(j, "#apuracao-fechar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    // Only the prefix is compared, because the rest of the label varies with the closing.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#icms-situacao .selo').textContent.indexOf('Fechada em ') === 0"))
        << texto(j, "#apuracao-resultado");
    EXPECT_EQ(js(j, "document.querySelector('#apuracao-fechar').hidden"), "true");
    capturar("apuracao_icms_fechada.png");
    // Fechar de novo pela ponte é recusado com a frase do sistema.
    const json outra = api.chamar("fechar_apuracao_icms", json::array({2025, 3}));
    // The hidden button only stops the screen, so this calls the window's own bridge, already
    // logged in, to check that the operation itself refuses a second closing.
    EXPECT_EQ(outra["erro"], "A apuração de 03/2025 já está fechada.") << outra.dump();

    escolher(j, "#apuracao-mes", "4");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#icms-situacao').textContent.indexOf('04/2025') >= 0"));
    EXPECT_EQ(cartao(j, "icms-anterior"), "R$ 220,83");
    // April has no notes from this test: 220,83 from March + 20,83 = 241,66.
    EXPECT_EQ(cartao(j, "icms-resultado-transportar"), "R$ 241,66");  // + o CIAP de abril
    EXPECT_EQ(js(j, "document.querySelector('#apuracao-fechar').hidden"), "false");
    escolher(j, "#apuracao-ano", "1999");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#apuracao-resultado .mensagem-erro')"));
    EXPECT_EQ(texto(j, "#apuracao-resultado"), "Ano inválido.");

    abrir_tela(j, "efd", "Resumos EFD");
    // Waits for the initial report to finish loading before changing the fields.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#efd-resultado').dataset.relatorio === 'icms'"));
    escolher(j, "#efd-ano", "2025");
    escolher(j, "#efd-mes", "3");
    escolher(j, "#efd-relatorio", "ciap");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ciap-linhas tbody tr')"));
    // textContent joins the cells without separators. The 3/48 counts January, February and March,
    // starting from the entry date.
    EXPECT_EQ(texto(j, "#ciap-linhas tbody tr"), "Forno a lenha15/01/2025R$ 1.000,003/48R$ 20,83Apropriando");
    escolher(j, "#efd-relatorio", "contribuicoes");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#contrib-pis-pis-recolher')"));
    // Only the issued note counts as revenue, at the fixed total of 1.000,00 that nota gives each
    // note.
    EXPECT_EQ(cartao(j, "contrib-receita"), "R$ 1.000,00");
    // PIS on the sale less PIS on the purchase: 16,50 - 6,50 = 10,00. The total below is the same
    // because nota sets no other contribution.
    EXPECT_EQ(cartao(j, "contrib-pis-pis-recolher"), "R$ 10,00");
    EXPECT_EQ(cartao(j, "contrib-total-total"), "R$ 10,00");
    capturar("efd_contribuicoes.png");

    // The other tests share this database. Items go first because their subquery finds them
    // through the notes; with the notes gone it would match nothing.
    auto s = quelta::database::nova_sessao();
    s.executar("DELETE FROM itens_nota_saida WHERE nota_saida_id IN (SELECT id FROM notas_saida WHERE numero = 'APUR')");
    s.executar("DELETE FROM notas_saida WHERE numero = 'APUR'");
    s.executar("DELETE FROM itens_nota_entrada WHERE nota_entrada_id IN (SELECT id FROM notas_entrada WHERE numero = 'APUR')");
    s.executar("DELETE FROM notas_entrada WHERE numero = 'APUR'");
    s.commit();
  });
}

}  // namespace
}  // namespace teste_janela
