// Descrição de um campo de formulário (`Campo`) e a conversão única do que a página manda para o
// valor gravado, com as mensagens ao usuário. Servem aos cadastros, documentos, produtos e
// configurações: quem descreve um formulário escreve `Campo`s como dados.
//
//   const Campo dias{.nome = "dias_alerta", .rotulo = "Alertar com (dias)", .tipo = "inteiro",
//                    .padrao = 3, .minimo = 0, .maximo = 365};
//   Valor v = converter(dias, Json("12"));   // int64_t 12; "12.0" falharia
//
// Funções puras, sem estado: qualquer thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta {

// Recusa de um cadastro; o texto é a frase mostrada ao usuário sem mudança.
class CadastroInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Uma escolha de campo "select": valor gravado e rótulo mostrado.
struct Opcao {
  std::string valor;
  std::string rotulo;
  // Chave de referência que precisa ter ao menos um registro ativo para a escolha ser oferecida
  // (restringir a "PDVs selecionados" sem nenhum PDV cadastrado não valeria em lugar nenhum).
  std::string exige = "";
};

// Valores de outro campo do mesmo formulário (um "select") em que um campo deixa de valer.
struct Condicao {
  std::string campo;
  std::vector<std::string> valores;
};

// Limite numérico como foi declarado (inteiro ou decimal exato em texto, "0.01"); o texto
// declarado é o que aparece nas mensagens ("não pode ser maior que 100.").
class Limite {
 public:
  Limite(int v) : texto_(std::to_string(v)) {}        // NOLINT: conversão desejada nos dados
  Limite(long long v) : texto_(std::to_string(v)) {}  // NOLINT
  Limite(const char* decimal) : texto_(decimal) {}    // NOLINT
  const std::string& texto() const { return texto_; }
  Decimal valor() const;

 private:
  std::string texto_;
};

// Campo de formulário. Os atributos seguem a ordem em que são descritos à página.
struct Campo {
  std::string nome;                 // atributo do registro e chave nos dados da página
  std::string rotulo;               // rótulo do formulário; nome do campo nas mensagens
  std::string tipo = "texto";       // um de TIPOS_CAMPO
  bool obrigatorio = false;
  std::vector<Opcao> opcoes = {};   // escolhas de um "select"
  // "referencia": chave da referência (opcoes_referencia); "permissoes": escopo ("vevazo" ou
  // "pdv"); "terminais": a chave de cadastro "terminais".
  std::optional<std::string> referencia = std::nullopt;
  std::string secao = "Geral";
  std::string aba = "";
  std::string grupo = "";
  int largura = 1;
  Valor padrao = Nulo{};            // nulo = sem padrão
  std::optional<Limite> minimo = std::nullopt;
  std::optional<Limite> maximo = std::nullopt;
  bool somente_leitura = false;     // mostrado, nunca tirado dos dados da página
  bool virtual_ = false;            // convertido e validado, mas nunca gravado no registro
  // O formulário esconde o campo enquanto o outro campo tiver um destes valores (os dados que um
  // banco não lê). Só a tela muda: o valor gravado fica e a gravação não o trata de outro modo.
  std::optional<Condicao> oculto_quando = std::nullopt;
};

// Tipos que a conversão conhece. Os quatro últimos são das configurações e passam como vieram.
inline constexpr std::string_view TIPOS_CAMPO[] = {
    "texto",    "textarea", "senha",    "permissoes", "select", "inteiro",   "referencia",
    "decimal",  "moeda",    "percentual", "data",     "booleano", "terminais", "cnpj",
    "arquivo",  "diretorio", "dias_semana"};
bool tipo_campo_conhecido(std::string_view tipo);
// Opções de select cujo rótulo é o próprio valor gravado.
std::vector<Opcao> opcoes_simples(std::initializer_list<const char*> valores);
// Tipos cujo valor é um número (inteiro ou decimal) e passa pela verificação de faixa.
bool tipo_inteiro(std::string_view tipo);
bool tipo_decimal(std::string_view tipo);

// Converte o valor cru da página (absent/null = nulo) conforme o tipo do campo:
// booleano pela verdade do valor; vazio vira nulo ou "O campo {rotulo} é obrigatório.";
// textos aparados; select casado sem caixa com as opções; inteiros e decimais lidos e checados
// pela faixa; datas ISO viram Instante UTC. Falha com CadastroInvalidoError.
Valor converter(const Campo& campo, const Json& valor);

// Verifica `numero` (int64_t ou Decimal) contra minimo e maximo do campo.
void validar_faixa(const Campo& campo, const Valor& numero);

// Como a coluna de destino guarda o valor; é o que a gravação precisa saber dela.
struct DestinoColuna {
  enum class Tipo { texto, inteiro, booleano, decimal, data, instante };
  Tipo tipo = Tipo::texto;
  int tamanho = 0;   // texto: máximo de caracteres (0 = sem limite)
  int precisao = 0;  // decimal: dígitos ao todo
  int escala = 0;    // decimal: casas
};

// Ajusta um valor já convertido à coluna onde vai ser gravado: texto além do tamanho recusado
// ("{rotulo} deve ter no máximo {n} caracteres."), decimal arredondado HALF_UP à escala e
// recusado quando não cabe na precisão, texto de select guardado em coluna inteira vira inteiro,
// instante em coluna de data vira data. Nulo passa.
Valor para_coluna(const Campo& campo, Valor valor, const DestinoColuna& destino);

// Descrição do campo para a página: nome, rotulo, tipo, obrigatorio, opcoes ({valor, rotulo}),
// referencia, secao, aba, grupo, largura, padrao, somente_leitura (limites e virtual não vão) e,
// só no campo que tem a condição, oculto_quando ({campo, valores}).
Json campo_json(const Campo& campo);

namespace detail {
// Texto de um valor cru da página (texto como veio; número pela sua escrita decimal).
std::string texto_cru(const Json& valor);
// Verdade de um valor cru: ausente, null, false, 0 e texto vazio são falsos.
bool verdade(const Json& valor);
}  // namespace detail

}  // namespace quelta
