// Cobrança na janela de verdade: um boleto gerado e emitido a partir de uma parcela a receber,
// o PDF dele salvo pelo diálogo nativo e lido de volta pelo pdftotext; a prorrogação pela tela;
// a linha digitável do boleto emitido conferida na tela de conferência; o e-mail de um boleto
// escolhendo entre os endereços do cliente, o QR Pix do banco anexado e o e-mail em lote com o
// resultado de cada boleto, contra um SMTP de verdade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "janela/janela.hpp"
#include "tests/apoio/juizes_pdf.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/smtp_local.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quelta::api::VevazoApi;
using quelta::janela::Janela;

// Os dados ficam para os outros testes deste programa, que contam títulos e parcelas: o que
// estes criaram sai no fim, direto no arquivo (o boleto prende a parcela, e a ponte não exclui).
std::vector<int64_t> titulos_criados;
void apagar_titulos_criados() {
  std::string ids;
  for (int64_t id : titulos_criados) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  const std::string parcelas = "(SELECT id FROM parcelas_financeiras WHERE titulo_id IN (" + ids + "))";
  apoio::sqlite(fs::path(std::getenv("LOCALAPPDATA")) / "QueltaPDV" / "quelta_pdv.db",
                "DELETE FROM liquidacoes_parcela WHERE parcela_id IN " + parcelas + "; DELETE FROM boletos WHERE parcela_id IN " +
                    parcelas + "; DELETE FROM parcelas_financeiras WHERE titulo_id IN (" + ids +
                    "); DELETE FROM titulos_financeiros WHERE id IN (" + ids + ");");
  titulos_criados.clear();
}

TEST(Cobranca, BoletoDaParcelaEmitidoPdfSalvoEConferido) {
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"contas_cobranca", {
        {"nome", "Itaú loja"}, {"banco", "Itau"}, {"agencia", "0057"}, {"conta", "12345"}, {"carteira", "109"},
        {"cedente_nome", "Mercearia Boa Vista Ltda"}, {"cedente_cpf_cnpj", "11222333000181"},
        {"multa_percentual", "2"}, {"juros_mora_mensal", "1"}}}))["ok"], true);
    const json pessoa = chamar_como_admin("salvar_pessoa", json::array({{
        {"nome_razao_social", "Joana Pagadora"}, {"cpf_cnpj", "27463815919"}, {"e_cliente", true},
        {"enderecos", json::array({{{"logradouro", "Rua das Flores"}, {"numero", "12"}, {"cidade", "Campinas"}, {"uf", "SP"}}})}}}));
    ASSERT_EQ(pessoa["ok"], true) << pessoa.dump();
    const json titulo = chamar_como_admin("criar_titulo_parcelado", json::array({{
        {"tipo", "Receber"}, {"descricao", "Compra de março"}, {"documento", "PED-77"}, {"valor_total", "321,50"},
        {"quantidade_parcelas", 1}, {"primeiro_vencimento", "2027-03-10"}, {"pessoa_id", pessoa["pessoa"]["id"]}}}));
    ASSERT_EQ(titulo["ok"], true) << titulo.dump();
    titulos_criados.push_back(titulo["id"].get<int64_t>());

    abrir_tela(j, "cobranca:emissao", "Emissão de boletos");
    clicar(j, "#emissao-gerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#gerar-tabela input[data-parcela]').length === 1"));
    EXPECT_NE(texto(j, "#gerar-tabela tbody").find("PED-77/1"), std::string::npos);
    clicar(j, "#gerar-tabela input[data-parcela]");
    clicar(j, "#gerar-confirmar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#lote-resumo')||{}).textContent === '1 feito(s), 0 falha(s).'"));
    const std::string linha = texto(j, "#lote-feitos tbody tr td:nth-child(2)");
    ASSERT_EQ(linha.size(), 54u) << linha;
    EXPECT_EQ(linha.substr(0, 5), "34191");
    capturar("cobranca_lote.png");
    clicar(j, "#painel-lote .painel-sair");

    // O emitido aparece com o nosso número; o PDF vai para a pasta escolhida no diálogo.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-emitidos button[data-pdf]').length === 1"));
    EXPECT_NE(texto(j, "#tabela-emitidos tbody").find("00000001"), std::string::npos);
    capturar("cobranca_emissao.png");
    js(j, "document.querySelector('#aviso') && (document.querySelector('#aviso').textContent = '');true");
    clicar(j, "#tabela-emitidos button[data-pdf]");
    aceitar_dialogo_salvar();
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.startsWith('Arquivo salvo em ')"));
    const fs::path pdf(texto(j, "#aviso").substr(std::string("Arquivo salvo em ").size()));
    EXPECT_EQ(pdf.filename(), "boleto-00000001.pdf");
    const std::string lido = apoio::pdftotext(apoio::ler_arquivo(pdf));
    for (const std::string& esperado : {linha, std::string("Joana Pagadora"), std::string("Mercearia Boa Vista Ltda"),
                                        std::string("321,50"), std::string("10/03/2027"),
                                        std::string("Após o vencimento, multa de 2%."),
                                        std::string("Rua das Flores, 12 — Campinas/SP")})
      EXPECT_NE(lido.find(esperado), std::string::npos) << esperado << "\n" << lido;

    // Prorrogação pela tela: a linha nova sai com o aviso da segunda via.
    clicar(j, "#tabela-emitidos button[data-vencimento]");
    digitar(j, "#vencimento-novo", "20/04/2027");
    clicar(j, "#vencimento-confirmar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#vencimento-resultado')||{}).textContent.indexOf('De 10/03/2027 para 20/04/2027.') === 0"));
    EXPECT_NE(texto(j, "#vencimento-resultado").find("segunda via"), std::string::npos);
    const std::string nova = texto(j, "#vencimento-resultado .linha-digitavel");
    EXPECT_NE(nova, linha);
    capturar("cobranca_vencimento.png");
    clicar(j, "#painel-vencimento .painel-sair");

    // A conferência lê a linha nova: Itaú, a data nova e a agência e conta da conta emissora.
    abrir_tela(j, "cobranca:conferir", "Conferir boleto");
    digitar(j, "#conferencia-numero", nova);
    clicar(j, "#conferencia-conferir");
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('#conferencia-resumo')"));
    EXPECT_EQ(texto(j, "#conferencia-resumo"), "341 Itaú Unibanco · vencimento 20/04/2027 · R$ 321,50");
    EXPECT_EQ(texto(j, "#conferencia-dv"), "DV geral confere.");
    const std::string leitura = texto(j, "#conferencia-resultado");
    EXPECT_NE(leitura.find("0057"), std::string::npos);
    EXPECT_NE(leitura.find("12345"), std::string::npos);
    capturar("cobranca_conferencia.png");
    apagar_titulos_criados();
  });
}

// Cliente com os e-mails dados e um boleto emitido da parcela dele; devolve o id do boleto.
int64_t boleto_de_cliente(const std::string& nome, const std::string& cpf, const json& emails) {
  json enderecos = json::array();
  for (const auto& e : emails) enderecos.push_back({{"endereco", e}});
  const json pessoa = chamar_como_admin("salvar_pessoa", json::array({{
      {"nome_razao_social", nome}, {"cpf_cnpj", cpf}, {"e_cliente", true}, {"emails", enderecos}}}));
  EXPECT_EQ(pessoa["ok"], true) << pessoa.dump();
  const json titulo = chamar_como_admin("criar_titulo_parcelado", json::array({{
      {"tipo", "Receber"}, {"descricao", "Mensalidade"}, {"valor_total", "150,00"}, {"quantidade_parcelas", 1},
      {"primeiro_vencimento", "2027-03-10"}, {"pessoa_id", pessoa["pessoa"]["id"]}}}));
  titulos_criados.push_back(titulo["id"].get<int64_t>());
  const json parcelas = chamar_como_admin("parcelas_sem_boleto", json::array({pessoa["pessoa"]["id"]}));
  const json r = chamar_como_admin("gerar_boletos_das_parcelas", json::array({{parcelas["parcelas"][0]["id"]}, 0}));
  EXPECT_EQ(r["quantidade"], 1) << r.dump();
  return r["gerados"][0]["id"].get<int64_t>();
}

TEST(Cobranca, EmailEscolhendoEnderecoPixDoBancoELoteComResultado) {
  apoio::PastaTemporaria tmp("quelta_cobranca_smtp_");
  apoio::SmtpLocal smtp(tmp.caminho() / "caixa", apoio::ModoSmtp::Claro);
  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_EQ(chamar_como_admin("salvar_configuracao", json::array({"email", {
        {"smtp_host", "localhost"}, {"smtp_porta", smtp.porta()}, {"smtp_usuario", ""}, {"smtp_senha", ""},
        {"remetente", "loja@ex.com"}, {"nome_remetente", "Mercearia"}, {"ativo", true}, {"usar_ssl", false}}}))["ok"], true);
    ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"contas_cobranca", {
        {"nome", "Bradesco loja"}, {"banco", "Bradesco"}, {"agencia", "3381"}, {"conta", "1234567"},
        {"carteira", "09"}, {"cedente_nome", "Mercearia Boa Vista Ltda"}}}))["ok"], true);
    const int64_t com_dois = boleto_de_cliente("Ana Duas Caixas", "58392017404", {"ana@casa.com", "ana@trabalho.com"});
    const int64_t sem_email = boleto_de_cliente("Bruno Sem Email", "71930562802", json::array());

    abrir_tela(j, "cobranca:emissao", "Emissão de boletos");
    const std::string linha_ana = "#tabela-emitidos tr[data-id=\"" + std::to_string(com_dois) + "\"]";
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('" + linha_ana + " button[data-email]')"));
    clicar(j, linha_ana + " button[data-email]");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#painel-email input[data-email]').length === 2"));
    // O primeiro vem marcado; a dona quer o do trabalho.
    clicar(j, "#painel-email input[data-email='ana@casa.com']");
    clicar(j, "#painel-email input[data-email='ana@trabalho.com']");
    capturar("cobranca_email.png");
    clicar(j, "#email-enviar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === 'Boleto enviado para ana@trabalho.com.'"));
    ASSERT_EQ(smtp.mensagens().size(), 1u);
    EXPECT_EQ(smtp.envelope(smtp.mensagens().at(0))["para"], json::array({"ana@trabalho.com"}));

    // O QR do banco anexado pela tela; um de outro valor é recusado com o motivo.
    clicar(j, linha_ana + " button[data-pix]");
    digitar(j, "#pix-payload", cobranca_apoio::pix_dinamico("99.00"));
    clicar(j, "#pix-anexar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#painel-pix-erro')||{}).textContent.indexOf('O código Pix não confere com este boleto:') === 0"));
    digitar(j, "#pix-payload", cobranca_apoio::pix_dinamico("150.00"));
    clicar(j, "#pix-anexar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === 'QR Pix anexado. O boleto passa a sair com o código impresso.'"));

    // Lote: o boleto da Ana vai, o do Bruno falha com o motivo.
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector(\"#tabela-emitidos input[data-emitido='" + std::to_string(sem_email) + "']\")"));
    clicar(j, "#tabela-emitidos input[data-emitido='" + std::to_string(com_dois) + "']");
    clicar(j, "#tabela-emitidos input[data-emitido='" + std::to_string(sem_email) + "']");
    clicar(j, "#emissao-email-lote");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#lote-resumo')||{}).textContent === '1 feito(s), 1 falha(s).'"));
    EXPECT_NE(texto(j, "#lote-falhas tbody").find("O cliente não tem e-mail cadastrado."), std::string::npos);
    EXPECT_NE(texto(j, "#lote-feitos tbody").find("Boleto enviado para ana@casa.com, ana@trabalho.com."), std::string::npos);
    capturar("cobranca_email_lote.png");
    ASSERT_EQ(smtp.mensagens().size(), 2u);
    const json m = apoio::ler_email(smtp.mensagens().at(1), tmp.caminho());
    EXPECT_NE(m["texto"].get<std::string>().find(cobranca_apoio::pix_dinamico("150.00")), std::string::npos);
    apagar_titulos_criados();
  });
}

}  // namespace
}  // namespace teste_janela
