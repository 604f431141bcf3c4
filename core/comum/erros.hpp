// As duas raízes dos tipos de erro do sistema.
// ValorInvalidoError: dado recusado (entrada do usuário, regra de negócio); a mensagem é uma
// frase em português que chega à página sem mudança. FalhaExternaError: falha de maquinaria de
// fora (biblioteca nativa, rede, impressora, servidor). Cada serviço deriva os seus tipos de uma
// das duas; a ponte escolhe o que responde como `ok` false pelo tipo.
#pragma once

#include <stdexcept>
#include <string>

namespace quelta {

class ValorInvalidoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FalhaExternaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Erro interno (uso errado do programa por ele mesmo, p.ex. sessão sem banco aberto).
class ErroInterno : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace quelta
