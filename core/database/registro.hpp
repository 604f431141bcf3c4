// Registro: uma linha genérica de uma tabela do catálogo, com os valores atuais e os valores
// como foram carregados, indexados pela coluna. É o que as sessões devolvem e o que os serviços
// leem e mudam com os acessores tipados.
//
//   Registro p = *sessao.obter("produtos", 7);
//   p.definir("preco", Decimal::de_texto("5.49"));
//   std::string d = p.texto("descricao");
//
// Registro é um identificador barato de copiar: cópias apontam para a mesma linha, e a sessão
// que o carregou vê as mudanças feitas por qualquer cópia. A linha continua legível depois que a
// sessão fecha. Não é seguro usar a mesma linha de duas threads ao mesmo tempo, nem só para ler:
// a linha lida monta cada valor na primeira leitura da coluna.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/models/catalogo.hpp"

namespace quelta::database {

namespace detail {
struct DadosRegistro;
}

class Registro {
 public:
  // Linha nova (ainda não gravada) da tabela, com todos os valores nulos; os padrões do
  // catálogo entram na inserção. Para gravar: Sessao::adicionar.
  static Registro criar(const modelos::Tabela& tabela);
  static Registro criar(std::string_view tabela);

  const modelos::Tabela& tabela() const;
  // O id local; 0 enquanto a linha não foi inserida.
  int64_t id() const;
  // Verdadeiro enquanto a linha não foi inserida.
  bool novo() const;

  // Valor atual da coluna (lança ErroInterno para coluna fora do catálogo ou não carregada).
  const Valor& valor(std::string_view coluna) const;
  const Valor& valor(int posicao) const;
  // Valor como foi carregado (ou gravado pela última vez).
  const Valor& carregado(std::string_view coluna) const;
  bool nulo(std::string_view coluna) const;
  // Falso para colunas que a consulta deixou de fora (Consulta::colunas).
  bool carregada(std::string_view coluna) const;

  // Acessores tipados. Nulo lê como texto vazio, 0, false ou Decimal zero na escala da
  // coluna; data e instante devolvem vazio. Pedir o tipo errado lança ErroInterno.
  std::string texto(std::string_view coluna) const;
  std::optional<std::string> texto_ou_nulo(std::string_view coluna) const;
  int64_t inteiro(std::string_view coluna) const;
  std::optional<int64_t> inteiro_ou_nulo(std::string_view coluna) const;
  bool booleano(std::string_view coluna) const;
  Decimal decimal(std::string_view coluna) const;
  std::optional<Decimal> decimal_ou_nulo(std::string_view coluna) const;
  std::optional<Data> data(std::string_view coluna) const;
  std::optional<Instante> instante(std::string_view coluna) const;

  // Muda o valor atual. O tipo tem de ser o da coluna (ou Nulo); Decimal é arredondado
  // HALF_UP à escala da coluna e, se não couber na precisão, lança ValorInvalidoError;
  // Inteiro aceita também um Decimal sem casas. Dar à coluna o valor carregado desfaz a mudança.
  // A coluna id não pode ser mudada.
  void definir(std::string_view coluna, Valor valor);
  // Atalho para texto: definir("status", "Pago").
  void definir(std::string_view coluna, const char* valor) { definir(coluna, Valor(std::string(valor))); }

  // Verdadeiro quando algum valor atual difere do carregado.
  bool alterado() const;
  bool alterado(std::string_view coluna) const;

  // Mesmo objeto de linha (não compara valores).
  bool operator==(const Registro& o) const { return d_ == o.d_; }

  // Uso interno das sessões.
  const std::shared_ptr<detail::DadosRegistro>& dados() const { return d_; }
  explicit Registro(std::shared_ptr<detail::DadosRegistro> d) : d_(std::move(d)) {}

 private:
  std::shared_ptr<detail::DadosRegistro> d_;
};

// A linha como objeto JSON, chaves na ordem das colunas, valores por valor_json.
Json registro_json(const Registro& r);

}  // namespace quelta::database
