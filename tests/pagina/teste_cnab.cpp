// Remessa e retorno CNAB na janela de verdade: a prévia da conta com o boleto emitido, a remessa
// gerada e salva pelo diálogo de salvar; o retorno do banco (montado pelo juiz a partir dessa
// remessa) aberto pelo diálogo de abrir, conferido linha a linha e aplicado, com o boleto pago.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/core/services/cobranca/cnab_apoio.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Cnab, RemessaGeradaERetornoAplicadoPelaTela) {
  const fs::path pasta = fs::path("/tmp") / ("qzcnab" + std::to_string(getpid()));
  fs::create_directories(pasta);
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json conta = api.chamar("salvar_registro", json::array({"contas_cobranca", {
        {"nome", "Itaú da loja"}, {"banco", "Itau"}, {"agencia", "0057"}, {"conta", "12345"}, {"conta_dv", "7"},
        {"carteira", "109"}, {"cedente_nome", "Padaria Pão Quente Ltda"}, {"cedente_cpf_cnpj", "11222333000181"},
        {"layout", "Cnab400"}}}));
    ASSERT_EQ(conta["ok"], true) << conta.dump();
    const int64_t conta_id = conta["registro"]["id"];
    const json cliente = api.chamar("salvar_pessoa", json::array({{{"nome_razao_social", "José da Conceição"},
                                                                   {"cpf_cnpj", "12345678909"}, {"e_cliente", true}}}));
    ASSERT_EQ(cliente["ok"], true) << cliente.dump();
    // Boleto avulso (sem parcela): as telas de parcelas dos outros roteiros, que usam o mesmo
    // banco, não veem nada deste. A baixa das parcelas pelo retorno é coberta pelo serviço.
    const json salvo = api.chamar("salvar_documento", json::array({"boletos", {{"cliente_id", cliente["pessoa"]["id"]},
        {"conta_cobranca_id", conta_id}, {"valor", "150,00"}, {"data_vencimento", "2027-03-10"}}}));
    ASSERT_EQ(salvo["ok"], true) << salvo.dump();
    const int64_t boleto_id = salvo["registro"]["id"];
    const json boleto = api.chamar("emitir_boleto", json::array({boleto_id}));
    ASSERT_EQ(boleto["ok"], true) << boleto.dump();

    abrir_tela(j, "remessa_cnab", "Remessa CNAB");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#campo-conta_cobranca_id option').length > 1"));
    js(j, "(function(){var s=document.querySelector('#campo-conta_cobranca_id');s.value=" + q(std::to_string(conta_id)) +
          ";s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#cnab-tabela tbody tr[data-id]').length === 1"));
    EXPECT_EQ(texto(j, "#cnab-quantidade .painel-valor"), "1 (1 boletos, 0 instruções)");
    EXPECT_EQ(texto(j, "#cnab-tabela tbody tr"), "Registrar00000001José da Conceição10/03/2027R$ 150,00");
    capturar("cnab_previa.png");
    clicar(j, "#cnab-gerar");
    aceitar_dialogo_salvar();
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cnab-resultado').dataset.tipo === 'sucesso'", 20s))
        << texto(j, "#cnab-resultado");
    std::smatch m;
    const std::string resultado = texto(j, "#cnab-resultado");
    ASSERT_TRUE(std::regex_search(resultado, m, std::regex("salva em (.+\\.REM):"))) << resultado;
    const fs::path rem = m[1].str();
    EXPECT_EQ(rem.parent_path(), pasta_pessoal_teste() / "Downloads");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cnab-tabela td.vazio') !== null"));
    capturar("cnab_remessa_gerada.png");

    // O banco responde: o boleto pago com R$ 2,50 de juros.
    const fs::path ret = pasta / "retorno.ret";
    quelta::cobranca::teste::gravar(pasta / "c.json", R"([{"codigo": "06", "pago": 152.50, "juros": 2.50}])");
    quelta::cobranca::teste::gravar(ret, quelta::cobranca::teste::juiz("retorno 400 341 '" + rem.string() + "' '" +
                                                        (pasta / "c.json").string() + "'"));

    abrir_tela(j, "retorno_cnab", "Retorno CNAB");
    clicar(j, "#ret-abrir");
    escolher_no_dialogo("Abrir retorno do banco", ret.string());
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#ret-tabela tbody tr').length === 1", 20s))
        << texto(j, "#ret-resultado");
    EXPECT_EQ(texto(j, "#ret-tabela tbody tr td:nth-child(3)"), "José da Conceição");
    EXPECT_EQ(texto(j, "#ret-tabela tbody tr td:last-child"), "Baixar Baixa de 152.50");
    EXPECT_EQ(texto(j, "#ret-a-liquidar .painel-valor"), "1 · R$ 152,50");
    capturar("cnab_retorno_conferido.png");
    clicar(j, "#ret-aplicar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal-confirmar') && !document.querySelector('#modal-confirmar').closest('[hidden]')"));
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ret-resultado').dataset.tipo === 'sucesso'", 20s))
        << texto(j, "#ret-resultado");
    EXPECT_EQ(texto(j, "#ret-resultado").rfind("Retorno aplicado: 1 baixa(s), R$ 152,50;", 0), 0u) << texto(j, "#ret-resultado");
    capturar("cnab_retorno_aplicado.png");
    const json b = api.chamar("obter_documento", json::array({"boletos", boleto_id}));
    EXPECT_EQ(b["registro"]["status"], "Pago") << b.dump();
    EXPECT_EQ(b["registro"]["valor_pago"], 152.5) << b.dump();
    // A conta sai de cena: os roteiros seguintes usam o mesmo banco e a primeira conta ativa.
    EXPECT_EQ(api.chamar("definir_ativo_registro", json::array({"contas_cobranca", conta_id, false}))["ok"], true);
  });
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace teste_janela
