// A guarda percorrida pela tabela de operações como ela estiver: toda ação que uma regra pode
// montar tem destino decidido (mapa de ações, ação composta ou lista de livres), e um operador
// sem a chave de uma ação é recusado na operação que a monta, também quando o argumento vem
// com espaços, tabulação, outra caixa ou em branco. Operações que as áreas acrescentarem entram
// aqui sem mudar o teste.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "api/operacao.hpp"
#include "api/vevazo_api.hpp"
#include "core/comum/texto.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
namespace us = usuario_service;

bool decidida(const std::string& acao) {
  if (us::chave_da_acao(acao) || us::alternativas_da_acao(acao)) return true;
  for (std::string_view l : us::acoes_livres())
    if (l == acao) return true;
  return false;
}

class GuardaAcoes : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    Instalacao::SetUp();
    operador = criar_usuario("Ana", "ana", "senha-ana");
    ASSERT_EQ(ponte.chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);
    // Os corpos não rodam de verdade: contam e respondem ok (a guarda é o que se testa).
    for (api::Operacao& op : ponte.operacoes().todas())
      op.corpo = [this](api::Chamada& c) {
        ++corridas;
        ultimo_argumento = c.operacao.acao.parametro.empty() ? Json() : c.args[c.operacao.acao.parametro];
        return api::resposta_ok();
      };
  }

  // O operador passa a ter exatamente estas chaves na empresa ativa.
  void so_com(const std::set<std::string>& chaves) {
    std::string lista;
    for (const std::string& c : chaves) lista += (lista.empty() ? "" : ",") + c;
    vincular(operador, criar_grupo("g" + std::to_string(++grupos), lista));
  }

  // Argumentos obrigatórios preenchidos; o da regra com o valor dado.
  static Json argumentos(const api::Operacao& op, const Json& valor) {
    Json a = Json::object();
    for (const api::Parametro& p : op.parametros)
      if (!p.padrao) a[p.nome] = 1;
    if (!op.acao.parametro.empty()) a[op.acao.parametro] = valor;
    return a;
  }

  api::VevazoApi ponte;
  int64_t operador = 0;
  int grupos = 0;
  int corridas = 0;
  Json ultimo_argumento;
};

TEST_F(GuardaAcoes, TodaAcaoMontavelTemDestinoDecidido) {
  int regras = 0;
  for (const api::Operacao& op : ponte.operacoes().todas()) {
    if (!op.acao) continue;
    ++regras;
    ASSERT_TRUE(op.acao.nomes) << op.nome;
    std::optional<std::vector<std::string>> nomes = op.acao.nomes();
    ASSERT_TRUE(nomes) << op.nome << ": a regra não diz quais nomes o argumento pode ter";
    for (const std::string& n : *nomes)
      EXPECT_TRUE(decidida(n)) << op.nome << " monta \"" << n << "\", fora do mapa e das livres";
  }
  EXPECT_GT(regras, 0);
}

// Para cada operação e cada ação que ela monta: o operador com todas as chaves menos a da ação é
// recusado com a mensagem da chave e o corpo não roda; com só essa chave, roda e recebe o valor
// normalizado. As variações do argumento dão a mesma decisão.
TEST_F(GuardaAcoes, SemAChaveDaAcaoARecusaEmCadaOperacao) {
  const std::set<std::string> todas = us::chaves_do_escopo(us::ESCOPO_VEVAZO);
  for (const api::Operacao& op : ponte.operacoes().todas()) {
    if (!op.acao || !op.acao.nomes) continue;
    for (const std::string& acao : op.acao.nomes().value_or(std::vector<std::string>{})) {
      std::optional<std::string> chave = us::chave_da_acao(acao);
      if (!chave) continue;
      // O valor canônico do argumento é o que vem depois do prefixo (a ação é prefixo + valor).
      std::vector<Json> valores = {Json()};
      if (!op.acao.parametro.empty()) {
        const std::string canonico = acao.substr(acao.find(':') + 1);
        valores = {Json(canonico), Json(" " + canonico), Json(canonico + "\t"), Json(texto::maiusculas(canonico))};
      }
      std::set<std::string> menos = todas;
      menos.erase(*chave);
      so_com(menos);
      for (const Json& v : valores) {
        const int antes = corridas;
        Json r = ponte.chamar(op.nome, argumentos(op, v));
        EXPECT_EQ(r.dump(), Json({{"ok", false},
                                  {"erro", "Sem permissão para " + us::rotulo_permissao(*chave) + "."},
                                  {"sem_permissao", true}})
                                .dump())
            << op.nome << " com " << v.dump();
        EXPECT_EQ(corridas, antes) << op.nome << " com " << v.dump();
      }
      so_com({*chave});
      for (const Json& v : valores) {
        Json r = ponte.chamar(op.nome, argumentos(op, v));
        EXPECT_EQ(r["ok"], true) << op.nome << " com " << v.dump() << ": " << r.dump();
        // O corpo lê o valor que a guarda nomeou, escrito como o serviço o escreve ("Pagar" para
        // "parcelas:pagar"): a mesma coisa, sem diferença de maiúsculas.
        if (!op.acao.parametro.empty() && acao != "pessoas:cliente") {
          EXPECT_EQ(Json(quelta::texto::minusculas(ultimo_argumento.get<std::string>())), acao.substr(acao.find(':') + 1))
              << op.nome << " com " << v.dump();
        }
      }
    }
  }
}

// O que cada operação pede, escrito à parte do mapa: uma ação ligada à chave errada no mapa (ou
// uma operação com a ação errada) aparece aqui.
TEST_F(GuardaAcoes, OperadorSemAChaveXRecusadoNaOperacaoY) {
  struct Caso {
    const char* operacao;
    Json valor;  // o argumento da regra (null nas ações fixas)
    const char* chave;
  };
  const Caso casos[] = {
      {"listar_cadastro", "usuarios", "Usuarios"},
      {"salvar_registro", "grupos_permissao", "Usuarios"},
      {"excluir_registro", "categorias", "Categorias"},
      {"listar_cadastro", "formas_pagamento", "MeiosPagamento"},
      {"listar_pessoas", "fornecedor", "Fornecedores"},
      {"listar_pessoas", "funcionario", "Vendedores"},
      {"listar_pessoas", nullptr, "Clientes"},
      {"obter_pessoa", nullptr, "Clientes"},
      {"salvar_produto", nullptr, "Produtos"},
      {"ajustar_estoque", nullptr, "Produtos"},
      {"ler_configuracao", "email", "ConfiguracoesSistema"},
      {"salvar_configuracao", "empresa", "Parametros"},
      {"salvar_configuracao", "agendamento_backup", "Backup"},
      {"conferir_boleto", nullptr, "Boletos"},
  };
  const std::set<std::string> todas = us::chaves_do_escopo(us::ESCOPO_VEVAZO);
  for (const Caso& c : casos) {
    const api::Operacao* op = ponte.operacoes().procurar(c.operacao);
    ASSERT_NE(op, nullptr) << c.operacao;
    std::set<std::string> menos = todas;
    menos.erase(c.chave);
    so_com(menos);
    Json r = ponte.chamar(c.operacao, argumentos(*op, c.valor));
    EXPECT_EQ(r["sem_permissao"], true) << c.operacao << " " << c.valor.dump() << ": " << r.dump();
    so_com({c.chave});
    EXPECT_EQ(ponte.chamar(c.operacao, argumentos(*op, c.valor))["ok"], true) << c.operacao << " " << c.valor.dump();
  }
}

// Argumento em branco, de outro tipo ou que não nomeia nada: nunca vira ação livre. Mesmo quem
// tem todas as chaves só passa quando a regra tem um nome para a ausência (o papel "cliente", as
// contas a pagar da lista de parcelas sem espécie): sem as chaves desses nomes, nada passa.
TEST_F(GuardaAcoes, ArgumentoQueAGuardaNaoNomeiaNaoPassa) {
  std::set<std::string> quase = us::chaves_do_escopo(us::ESCOPO_VEVAZO);
  quase.erase("Clientes");
  quase.erase("ContasPagar");
  so_com(quase);
  for (const api::Operacao& op : ponte.operacoes().todas()) {
    if (op.acao.parametro.empty()) continue;
    for (const Json& v : {Json(""), Json(" \t "), Json(nullptr), Json(7), Json::array({"x"}), Json("nao_existe")}) {
      const int antes = corridas;
      Json r = ponte.chamar(op.nome, argumentos(op, v));
      EXPECT_EQ(r["ok"], false) << op.nome << " com " << v.dump() << ": " << r.dump();
      EXPECT_EQ(r["sem_permissao"], true) << op.nome << " com " << v.dump();
      EXPECT_EQ(corridas, antes) << op.nome << " com " << v.dump();
    }
  }
}

}  // namespace
