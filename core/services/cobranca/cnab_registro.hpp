// Montador de registros de largura fixa dos arquivos CNAB: cada campo entra com a sua largura e o
// seu tipo, da esquerda para a direita, e o fechamento confere o comprimento total.
//
//   Registro r(240);
//   r.num(3, "341").alfa(30, "São João").valor(15, Decimal::de_texto("10.5"), 2).brancos(192);
//   std::string linha = r.fechar();   // 240 posições, "SAO JOAO" e "000000000001050"
//
// Um número que não cabe é RemessaError com valor, largura e posição; texto é cortado calado.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"

namespace quelta::cobranca {

// Falha ao montar um arquivo de remessa; o texto vai ao operador.
class RemessaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Um texto de layout com "400" é CNAB 400 ("Cnab400", "CNAB400"); qualquer outro, CNAB 240.
inline bool layout_400(std::string_view layout) { return layout.find("400") != std::string_view::npos; }

// Texto como o banco aceita: NFKD sem marcas, fora de ASCII 32-126 vira espaço, maiúsculas.
std::string sem_acento(std::string_view texto);

class Registro {
 public:
  explicit Registro(int tamanho);

  // Alfanumérico: texto limpo, cortado em n e completado com espaços à direita.
  Registro& alfa(int n, std::string_view texto);
  // Numérico inteiro: só os dígitos do texto, zeros à esquerda; mais de n dígitos é erro.
  Registro& num(int n, std::string_view valor);
  Registro& num(int n, int64_t valor);
  // Numérico com casas: arredondado (metade para o par) e escrito sem separador.
  Registro& valor(int n, const Decimal& valor, int casas);
  // Data DDMMAAAA (n = 8) ou DDMMAA (n = 6); sem data, zeros.
  Registro& data(int n, const std::optional<Data>& d);
  Registro& brancos(int n);
  Registro& zeros(int n);

  int posicao() const { return int(linha_.size()) + 1; }  // primeira posição livre
  std::string fechar() const;
  // Confere o comprimento e acrescenta o registro e o CR LF ao arquivo.
  void fechar_em(std::string& saida) const;

 private:
  Registro& digitos(int n, std::string_view mostrado, std::string_view digitos);
  void verificar_tamanho() const;
  int tamanho_;
  std::string linha_;
};

}  // namespace quelta::cobranca
