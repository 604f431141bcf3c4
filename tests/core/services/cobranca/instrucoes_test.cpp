// Ações do documento boletos e instruções ao banco: o boleto que o banco não conhece não gera
// instrução; o registrado gera, uma vez por movimento pendente, no mesmo commit do status; a
// prorrogação refaz o código só no fator de vencimento, com a conta do próprio boleto, e uma
// segunda prorrogação antes da remessa atualiza a data pendente; o boleto emitido não muda no editor.
#include <gtest/gtest.h>

#include "core/services/documentos/documento_service.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;
namespace ds = quelta::documento_service;

namespace {

class Instrucoes : public Cobranca {
 protected:
  // Boleto emitido; `registrado` simula o arquivo de remessa que o levou ao banco.
  int64_t emitido(int64_t conta_id, bool registrado, const char* status = "Registrado") {
    const int64_t id = boleto(conta_id);
    auto s = empresa();
    bs::emitir(s, id);
    if (registrado) {
      auto r = s.novo("remessas_boleto");
      r.definir("conta_cobranca_id", conta_id);
      s.flush();
      auto b = *s.obter("boletos", id);
      b.definir("remessa_boleto_id", r.id());
      b.definir("status", t(status));
      s.commit();
    }
    return id;
  }
  std::string acao(int64_t id, const char* chave) {
    try {
      auto s = empresa();
      auto r = ds::executar_acao(s, "boletos", id, chave);
      return r.documento.cabecalho.texto("status") + " | " + r.detalhe.value_or("");
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::string instrucoes(int64_t id) {
    return sql("SELECT group_concat(movimento || ' ' || status || ' ' || coalesce(substr(novo_vencimento, 1, 10), '-'),"
               " '; ') FROM (SELECT * FROM instrucoes_boleto WHERE boleto_id = " + std::to_string(id) + " ORDER BY id)");
  }
};

TEST_F(Instrucoes, AcoesSoInstruemOBancoQuandoEleConheceOBoleto) {
  const int64_t c = conta("Itau");
  const int64_t solto = emitido(c, false);
  EXPECT_EQ(acao(solto, "cancelar"), "Cancelado | ");
  EXPECT_EQ(instrucoes(solto), "");
  EXPECT_EQ(acao(solto, "cancelar"), "Ação 'Cancelar' não é permitida com o status atual (Cancelado).");

  const int64_t registrado = emitido(c, true);
  EXPECT_EQ(acao(registrado, "protestar"), "Protestado | Protesto pendente: será enviada na próxima remessa ao banco.");
  EXPECT_EQ(acao(registrado, "sustar_protesto"),
            "Registrado | Sustação de protesto pendente: será enviada na próxima remessa ao banco.");
  EXPECT_EQ(acao(registrado, "baixar"), "BaixadoManual | Baixa pendente: será enviada na próxima remessa ao banco.");
  EXPECT_EQ(instrucoes(registrado), "Protestar Pendente -; SustarProtesto Pendente -; Baixa Pendente -");
  auto s = empresa();
  EXPECT_EQ(bs::registrar_instrucao(s, registrado, "Baixa")["detalhe"], "Baixa já estava pendente de envio.");
  EXPECT_EQ(MENSAGEM_DE(bs::registrar_instrucao(s, registrado, "Devolver")), "Movimento desconhecido: Devolver.");
  EXPECT_EQ(MENSAGEM_DE(bs::registrar_instrucao(s, 999, "Baixa")), "Boleto 999 não encontrado.");
  EXPECT_EQ(sql("SELECT motivo FROM instrucoes_boleto WHERE movimento = 'Baixa'"), "Baixar manualmente");

  // Rejeitado na entrada, o banco não tem o título: cancela sem instrução e a parcela fica livre.
  const auto parcela = titulo("80")[0];
  const int64_t rejeitado = bs::gerar_de_parcela(s, parcela, c)["id"].get<int64_t>();
  sql("UPDATE boletos SET status = 'Rejeitado', remessa_boleto_id = (SELECT max(id) FROM remessas_boleto) WHERE id = " +
      std::to_string(rejeitado));
  EXPECT_EQ(acao(rejeitado, "cancelar"), "Cancelado | ");
  EXPECT_EQ(instrucoes(rejeitado), "");
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_de_parcela(s, parcela, c)), "");
}

TEST_F(Instrucoes, ProrrogacaoRefazSoOVencimentoComAContaDoBoleto) {
  // A primeira conta ativa é de outro banco: a prorrogação não pode usá-la.
  conta("Itau");
  const int64_t bradesco = conta("Bradesco");
  const int64_t id = emitido(bradesco, true);
  const auto antes = ler("boletos", id);
  sql("UPDATE boletos SET pix_payload = 'x', pix_txid = 't' WHERE id = " + std::to_string(id));
  // A conta editada depois da emissão não muda o título que o banco conhece.
  sql("UPDATE contas_cobranca SET agencia = '9999' WHERE id = " + std::to_string(bradesco));
  auto s = empresa();
  Json r = bs::alterar_vencimento(s, id, "2027-04-15T10:00:00");
  EXPECT_EQ(r["de"], "10/03/2027");
  EXPECT_EQ(r["para"], "15/04/2027");
  EXPECT_EQ(r["instrucao"], "Alteração de vencimento será enviada na próxima remessa.");
  ASSERT_EQ(r["avisos"].size(), 2u);
  const auto depois = ler("boletos", id);
  EXPECT_EQ(depois.texto("nosso_numero"), antes.texto("nosso_numero"));
  EXPECT_EQ(depois.texto("codigo_barras").substr(0, 3), "237");
  EXPECT_EQ(depois.texto("codigo_barras").substr(19), antes.texto("codigo_barras").substr(19));
  EXPECT_NE(depois.texto("codigo_barras").substr(5, 4), antes.texto("codigo_barras").substr(5, 4));
  EXPECT_EQ(r["linha_digitavel"], depois.texto("linha_digitavel"));
  EXPECT_TRUE(depois.nulo("pix_payload") && depois.nulo("pix_txid"));
  // Segunda prorrogação antes da remessa: a mesma instrução pendente, com a data nova.
  r = bs::alterar_vencimento(s, id, "2027-05-20");
  EXPECT_EQ(r["instrucao"],
            "Alteração de vencimento já estava pendente de envio; a data foi atualizada para 20/05/2027.");
  EXPECT_EQ(r["avisos"].size(), 1u);
  EXPECT_EQ(instrucoes(id), "AlterarVencimento Pendente 2027-05-20");

  const std::vector<std::pair<Json, std::string>> recusas = {
      {"2027-05-20", "O vencimento informado é o mesmo que já está no título."},
      {"20/05/2027", "Data inválida: 20/05/2027."},
      {Json(17), "Data inválida: 17."},
  };
  for (const auto& [novo, erro] : recusas) EXPECT_EQ(MENSAGEM_DE(bs::alterar_vencimento(s, id, novo)), erro);
  const int64_t sem_codigo = boleto(bradesco);
  EXPECT_EQ(MENSAGEM_DE(bs::alterar_vencimento(s, sem_codigo, "2027-06-01")),
            "Emita o boleto antes: sem código de barras não há o que prorrogar.");
  // Não registrado: o código muda, nada vai ao banco.
  const int64_t solto = emitido(bradesco, false);
  EXPECT_EQ(bs::alterar_vencimento(s, solto, "2027-06-01")["instrucao"],
            "O título não chegou a ser registrado no banco; nada precisa ser instruído.");
  EXPECT_EQ(instrucoes(solto), "");
  EXPECT_NE(ler("boletos", solto).texto("linha_digitavel"), "");
}

TEST_F(Instrucoes, EditorNaoMudaOQueEstaNoCodigoDeBarras) {
  const int64_t id = emitido(conta("Itau"), false);
  const auto antes = ler("boletos", id);
  auto s = empresa();
  auto salvar = [&](Json dados) {
    dados["id"] = id;
    return MENSAGEM_DE(ds::salvar(s, "boletos", dados));
  };
  const std::string recusa =
      "Boleto emitido: valor, vencimento, banco, conta e nosso número estão no código de barras e não mudam. Para "
      "outro valor, cancele e emita outro; para outro vencimento, use Alterar vencimento.";
  EXPECT_EQ(salvar({{"valor", "151,00"}, {"data_vencimento", "2027-03-10"}}), recusa);
  EXPECT_EQ(salvar({{"valor", "150,00"}, {"data_vencimento", "2027-03-11"}}), recusa);
  EXPECT_EQ(salvar({{"valor", "150,00"}, {"data_vencimento", "2027-03-10"}, {"nosso_numero", "77"}}), recusa);
  // O que não está no código muda à vontade.
  EXPECT_EQ(salvar({{"valor", "150,00"}, {"data_vencimento", "2027-03-10"}, {"nosso_numero", antes.texto("nosso_numero")},
                    {"banco", "Itau"}, {"carteira", "109"}, {"conta_cobranca_id", antes.inteiro("conta_cobranca_id")},
                    {"sacado", "Outro Nome"}}),
            "");
  const auto depois = ler("boletos", id);
  EXPECT_EQ(depois.texto("sacado"), "Outro Nome");
  EXPECT_EQ(depois.texto("codigo_barras"), antes.texto("codigo_barras"));
}

}  // namespace
