// Remessa e retorno CNAB pela ponte, sem janela (o arquivo vai para Downloads): o arquivo de teste
// e a remessa gravados com os mesmos bytes, o caminho guardado no registro, e o retorno aplicado
// só quando os bytes são os que a conferência leu nesta sessão.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/services/cobranca/cnab_remessa.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/core/services/cobranca/cnab_apoio.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteCnab : public apoio_acesso::Instalacao {
 protected:
  // Brace lists become Json by their shape: a list made only of pairs that start with text is an
  // object, any other is an array. So {conta_id} is an array with one argument, and the extra
  // braces around a record put one object inside that array.
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  VevazoApi api;
};

// Follows one charge from registration to payment. Each step feeds the next: the account and the
// person give ids, the title gives the instalment, the instalment gives the boleto, the boleto
// goes into the remittance, and the remittance is the base of the return file.
TEST_F(PonteCnab, RemessaSalvaERetornoSoDoArquivoConferido) {
  admin_sem_troca_de_senha();
  ASSERT_EQ(chamar("entrar", {"admin", apoio_acesso::SENHA_INICIAL})["ok"], true);
  const Json conta = chamar("salvar_registro", {"contas_cobranca", {{"nome", "Itaú"}, {"banco", "Itau"},
      {"agencia", "0057"}, {"conta", "12345"}, {"carteira", "109"}, {"cedente_nome", "Loja Exemplo"},
      {"cedente_cpf_cnpj", "11222333000181"}, {"layout", "Cnab400"}}});
  ASSERT_EQ(conta["ok"], true) << conta.dump();
  const int64_t conta_id = conta["registro"]["id"];
  const Json pessoa = chamar("salvar_pessoa", {{{"nome_razao_social", "Maria"}, {"cpf_cnpj", "12345678909"},
                                                {"e_cliente", true}}});
  // One instalment of 90 keeps the rest of the test simple: linhas[0] is the only row, and the
  // return file built later pays the same 90.00.
  ASSERT_EQ(chamar("criar_titulo_parcelado", {{{"tipo", "Receber"}, {"descricao", "Venda"}, {"valor_total", "90"},
      {"quantidade_parcelas", 1}, {"primeiro_vencimento", "2027-03-10"}, {"pessoa_id", pessoa["pessoa"]["id"]}}})["ok"],
            true);
  const int64_t parcela = chamar("listar_parcelas", {"Receber"})["linhas"][0]["id"];
  ASSERT_EQ(chamar("gerar_boletos_das_parcelas", {Json::array({parcela}), conta_id})["ok"], true);

  EXPECT_EQ(chamar("previa_remessa", {conta_id})["quantidade"], 1);
  // The trial writes a file but must leave the boleto available, because the real remittance below
  // still has to find it.
  const Json teste = chamar("simular_remessa", {conta_id});
  ASSERT_EQ(teste["ok"], true) << teste.dump();
  EXPECT_EQ(std::filesystem::path(teste["caminho"].get<std::string>()).filename().string().rfind("TESTE-CB", 0), 0u);
  // Gravação que falha (Downloads aponta para /proc, onde nem o root cria arquivo): nada fica
  // registrado, e a remessa sai inteira na tentativa seguinte.
  const auto downloads = raiz / "Downloads";
  // The folder is moved aside, not deleted, because the trial file inside it is read again further
  // down.
  std::filesystem::rename(downloads, raiz / "Downloads.ok");
  std::filesystem::create_directory_symlink("/proc", downloads);
  const Json falha = chamar("gerar_remessa", {conta_id});
  EXPECT_EQ(falha["erro"].get<std::string>().rfind("Não foi possível gravar o arquivo: ", 0), 0u) << falha.dump();
  // Joins three values into one text: no remittance stored, the boleto still Emitido and the
  // account's counter still 0. Each subquery can be used as a single value because there is one
  // boleto and one account.
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db",
                   "SELECT (SELECT count(*) FROM remessas_boleto) || ' ' || (SELECT status FROM boletos) || ' ' || "
                   "(SELECT numero_remessa_atual FROM contas_cobranca)"),
            "0 Emitido 0");
  // remove deletes the link itself and leaves /proc alone. It has to go first, as the real folder
  // cannot be renamed over it.
  std::filesystem::remove(downloads);
  std::filesystem::rename(raiz / "Downloads.ok", downloads);
  const Json g = chamar("gerar_remessa", {conta_id});
  ASSERT_EQ(g["ok"], true) << g.dump();
  EXPECT_FALSE(g.contains("conteudo"));
  const std::string rem = apoio::ler_arquivo(g["caminho"].get<std::string>());
  // The trial ran before the failed attempt and this file came after it, so equal bytes also show
  // that the failure changed nothing in the content.
  EXPECT_EQ(rem, apoio::ler_arquivo(teste["caminho"].get<std::string>()));  // o 400 não tem hora
  EXPECT_TRUE(cobranca::validar_arquivo(rem).ok);
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT caminho_arquivo FROM remessas_boleto"), g["caminho"]);
  // The remittance above took the only boleto, so a second one has nothing to send.
  EXPECT_EQ(chamar("gerar_remessa", {conta_id})["erro"],
            "Nenhum boleto emitido e nenhuma instrução pendente nesta conta.");

  const auto ret = raiz / "retorno.ret";
  cobranca::teste::gravar(raiz / "c.json", R"([{"codigo": "06", "pago": 90.00}])");
  // The return is built from the remittance just written, so this must come after gerar_remessa
  // has succeeded.
  const std::string bytes = cobranca::teste::juiz("retorno 400 341 '" + g["caminho"].get<std::string>() + "' '" +
                                                  (raiz / "c.json").string() + "'");
  cobranca::teste::gravar(ret, bytes);
  const std::string recusa =
      "O arquivo não é o que foi conferido (mudou depois da conferência, ou não foi conferido nesta sessão). "
      "Confira o retorno de novo antes de aplicar.";
  // The file is already complete here; what is missing is the check, and that alone must cause the
  // refusal.
  EXPECT_EQ(chamar("aplicar_retorno_cnab", {ret.string()})["erro"], recusa);
  const Json c = chamar("conferir_retorno_cnab", {ret.string()});
  ASSERT_EQ(c["ok"], true) << c.dump();
  EXPECT_EQ(c["a_liquidar"], 1);
  // Same path, different bytes: having checked this path before is not enough.
  cobranca::teste::gravar(ret, bytes + "5 linha acrescentada depois\r\n");
  EXPECT_EQ(chamar("aplicar_retorno_cnab", {ret.string()})["erro"], recusa);
  // With the original bytes back, the earlier check counts again without a new one, so the refusal
  // did not discard it.
  cobranca::teste::gravar(ret, bytes);
  const Json a = chamar("aplicar_retorno_cnab", {ret.string(), nullptr});
  ASSERT_EQ(a["ok"], true) << a.dump();
  EXPECT_EQ(a["quantidade"], 1);
  EXPECT_EQ(chamar("conferir_retorno_cnab")["cancelado"], true);  // sem janela, ninguém escolheu
  // Only the start of the message is compared, leaving the reason that follows it free.
  EXPECT_EQ(chamar("conferir_retorno_cnab", {(raiz / "nao_existe.ret").string()})["erro"].get<std::string>().rfind(
                "Não foi possível ler o arquivo: ", 0),
            0u);
}

}  // namespace
