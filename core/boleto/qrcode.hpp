// Codificador de QR Code próprio, para o Pix impresso no boleto: modo byte, nível M, versões 1 a
// 15 (até 412 bytes). Devolve só a matriz de módulos, sem zona de silêncio nem imagem.
//
//   MatrizQr m = boleto::gerar(payload_pix);
//   for (int y = 0; y < m.tamanho; ++y)
//     for (int x = 0; x < m.tamanho; ++x) if (m.escuro(x, y)) desenhar_quadrado(x, y);
//
// Funções puras, sem estado global: podem ser chamadas de qualquer thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/erros.hpp"

namespace quelta::boleto {

// Conteúdo vazio ou grande demais para a versão 15 nível M.
class QrError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// A matriz de um símbolo: `tamanho` × `tamanho` módulos (21 a 77), linha a linha de cima para
// baixo, cada linha da esquerda para a direita; 1 é escuro, 0 é claro.
struct MatrizQr {
  int tamanho = 0;
  int versao = 0;    // 1 a 15
  int mascara = 0;   // 0 a 7, a de menor penalidade
  std::vector<uint8_t> modulos;

  // x é a coluna, y a linha, ambos a partir de 0 no canto superior esquerdo.
  bool escuro(int x, int y) const { return modulos[static_cast<size_t>(y) * tamanho + x] != 0; }
  // A mesma matriz como lista de linhas.
  std::vector<std::vector<uint8_t>> linhas() const;
};

// Codifica o texto (em UTF-8, sem cabeçalho ECI) na menor versão que o comporta.
MatrizQr gerar(std::string_view texto);

// A menor versão (1 a 15) que comporta essa quantidade de bytes em modo byte, nível M.
int menor_versao(int quantidade_bytes);

// Coeficientes do polinômio gerador de Reed-Solomon de grau `grau`, do termo de maior grau ao
// termo constante (o primeiro é sempre 1).
std::vector<uint8_t> polinomio_gerador(int grau);

// As `quantidade` palavras de correção de erro (1 a 64) de um bloco de dados; dados + correção
// passando de 255 palavras é QrError.
std::vector<uint8_t> correcao(std::span<const uint8_t> dados, int quantidade);

namespace detail {

// Aritmética de GF(256) com o polinômio primitivo 285 e gerador 2.
uint8_t gf_multiplicar(uint8_t a, uint8_t b);
uint8_t gf_exp(int e);  // 2^e, qualquer e (2^-1 = 2^254)
int gf_log(uint8_t a);  // a != 0

// Como gerar, mas com a máscara imposta (0 a 7): para comparar com codificadores que escolhem
// a máscara por outra pontuação.
MatrizQr gerar_com_mascara(std::string_view texto, int mascara);

// Penalidade de uma matriz quadrada qualquer (lado até 77), somadas as quatro regras.
int penalidade(const MatrizQr& m);

}  // namespace detail

}  // namespace quelta::boleto
